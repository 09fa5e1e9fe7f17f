# The OpenCV that scripts/setup-opencv-mingw cross-builds for prismend.exe, when this
# machine has it; sets OpenCV_FOUND, and OpenCV_DIR for the calibration's find_package.
# The cache folder is the script's to name: it keys it by source versions and flags.
set(PRISMEND_WINDOWS_CALIBRATION OFF CACHE INTERNAL "prismend.exe has calibrate and chart --board")
execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/setup-opencv-mingw --prefix
                OUTPUT_VARIABLE prismend_opencv_mingw OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE prismend_opencv_mingw_status ERROR_QUIET)
set(OpenCV_FOUND FALSE)
if(prismend_opencv_mingw_status EQUAL 0 AND EXISTS "${prismend_opencv_mingw}/complete")
  set(OpenCV_STATIC ON)
  unset(OpenCV_DIR CACHE) # another key's
  find_package(OpenCV CONFIG REQUIRED COMPONENTS core imgproc calib3d
               PATHS ${prismend_opencv_mingw}/opencv NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  set(PRISMEND_WINDOWS_CALIBRATION ON CACHE INTERNAL "")
else()
  message(STATUS "prismend.exe without calibration: no OpenCV for MinGW-w64 in ${prismend_opencv_mingw} "
                 "(scripts/setup-opencv-mingw builds it)")
endif()
