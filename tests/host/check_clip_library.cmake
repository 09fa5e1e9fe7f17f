# The clips' library holds no state of the host layers below it: their singletons (the
# notice sink, the table of temporaries, ...) are the tool's, which it exports; and the
# tool itself maps none of FFmpeg's libraries until it loads the library.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NM} -C --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
# Writable data outside the library's own namespace; a type's vtable and typeinfo are constants.
string(REGEX MATCHALL "\n[0-9a-f]+ [bBdD] [^\n]*prismend::[^\n]*" data "\n${symbols}")
foreach(line ${data})
  if(NOT line MATCHES "prismend::video::|vtable for|typeinfo for|VTT for")
    string(STRIP "${line}" line)
    message(SEND_ERROR "the clips' library has data of its own from the layers below: ${line}")
  endif()
endforeach()

execute_process(COMMAND ${READELF} -d ${TOOL} OUTPUT_VARIABLE needed RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${TOOL}")
endif()
if(needed MATCHES "libav[a-z]+\\.so|libswscale\\.so")
  message(SEND_ERROR "the tool links FFmpeg's libraries itself")
endif()
