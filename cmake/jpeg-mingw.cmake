# The libjpeg-turbo that scripts/setup-jpeg-mingw cross-builds for prismend.exe's JPEG
# writer, as the target JPEG::JPEG that the native build gets from find_package(JPEG).
# The cache folder is the script's to name: it keys it by source version and flags.
execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/setup-jpeg-mingw --prefix
                OUTPUT_VARIABLE prismend_jpeg_mingw OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE prismend_jpeg_mingw_status ERROR_QUIET)
if(NOT prismend_jpeg_mingw_status EQUAL 0 OR NOT EXISTS "${prismend_jpeg_mingw}/complete")
  message(FATAL_ERROR "no libjpeg-turbo for MinGW-w64 in ${prismend_jpeg_mingw}: scripts/setup builds it")
endif()
add_library(JPEG::JPEG STATIC IMPORTED)
set_target_properties(JPEG::JPEG PROPERTIES IMPORTED_LOCATION ${prismend_jpeg_mingw}/lib/libjpeg.a
                      INTERFACE_INCLUDE_DIRECTORIES ${prismend_jpeg_mingw}/include)
