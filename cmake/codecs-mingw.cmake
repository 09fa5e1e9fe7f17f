# The libjpeg-turbo and zlib that scripts/setup-codecs-mingw cross-builds for
# prismend.exe, as the targets JPEG::JPEG and ZLIB::ZLIB that the native build gets from
# find_package. The cache folder is the script's to name: it keys it by source versions
# and flags.
execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/setup-codecs-mingw --prefix
                OUTPUT_VARIABLE prismend_codecs_mingw OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE prismend_codecs_mingw_status ERROR_QUIET)
if(NOT prismend_codecs_mingw_status EQUAL 0 OR NOT EXISTS "${prismend_codecs_mingw}/complete")
  message(FATAL_ERROR "no libjpeg-turbo and zlib for MinGW-w64 in ${prismend_codecs_mingw}: scripts/setup builds them")
endif()
foreach(library JPEG:libjpeg-turbo/lib/libjpeg.a:libjpeg-turbo/include ZLIB:zlib/lib/libz.a:zlib/include)
  string(REPLACE ":" ";" parts ${library})
  list(GET parts 0 name)
  list(GET parts 1 file)
  list(GET parts 2 include)
  add_library(${name}::${name} STATIC IMPORTED)
  set_target_properties(${name}::${name} PROPERTIES IMPORTED_LOCATION ${prismend_codecs_mingw}/${file}
                        INTERFACE_INCLUDE_DIRECTORIES ${prismend_codecs_mingw}/${include})
endforeach()
