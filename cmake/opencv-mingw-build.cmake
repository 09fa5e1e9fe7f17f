# Initial cache of the OpenCV cross-build that scripts/setup-opencv-mingw makes for
# prismend.exe: static libraries of the modules the calibration needs, for MinGW-w64
# (posix thread model), from Debian's source package alone. Its text is part of the
# cache key, so a change here builds anew.
set(CMAKE_SYSTEM_NAME Windows CACHE STRING "")
set(CMAKE_SYSTEM_PROCESSOR x86_64 CACHE STRING "")
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix CACHE FILEPATH "")
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix CACHE FILEPATH "")
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 CACHE PATH "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER CACHE STRING "")
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY CACHE STRING "")
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY CACHE STRING "")
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY CACHE STRING "")

# Optimised as Debian builds its own OpenCV: -O2, the x86-64 baseline SSE2, the
# faster kernels chosen at run time.
set(CMAKE_BUILD_TYPE Release CACHE STRING "")
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "")
set(CPU_BASELINE SSE2 CACHE STRING "")
set(CPU_BASELINE_DISABLE SSE3 CACHE STRING "")

set(BUILD_SHARED_LIBS OFF CACHE BOOL "")
set(BUILD_LIST core,imgproc,calib3d,features2d,flann CACHE STRING "")
foreach(off BUILD_TESTS BUILD_PERF_TESTS BUILD_EXAMPLES BUILD_DOCS BUILD_opencv_apps BUILD_JAVA BUILD_FAT_JAVA_LIB
            BUILD_opencv_python2 BUILD_opencv_python3 BUILD_PACKAGE ENABLE_PRECOMPILED_HEADERS OPENCV_GENERATE_PKGCONFIG
            INSTALL_TESTS INSTALL_C_EXAMPLES)
  set(${off} OFF CACHE BOOL "")
endforeach()
set(BUILD_INFO_SKIP_TIMESTAMP ON CACHE BOOL "")
set(OPENCV_DOWNLOAD_TRIES_LIST "" CACHE STRING "")

# Debian's tarball has no 3rdparty/: nothing bundled is built, zlib comes from the
# MinGW build beside this one, and every optional dependency and codec is off.
foreach(bundled ZLIB PNG JPEG TIFF WEBP OPENJPEG JASPER OPENEXR PROTOBUF IPP_IW ITT)
  set(BUILD_${bundled} OFF CACHE BOOL "")
endforeach()
foreach(feature IPP ITT OPENCL OPENCLAMDFFT OPENCLAMDBLAS OPENCL_D3D11_NV EIGEN LAPACK PROTOBUF ADE QUIRC FLATBUFFERS
                OPENVX OPENMP TBB HPX CUDA VA VA_INTEL VULKAN HALIDE NGRAPH INF_ENGINE WEBNN TIMVX CAROTENE
                PNG JPEG TIFF WEBP OPENJPEG JASPER OPENEXR GDAL GDCM IMGCODEC_HDR IMGCODEC_SUNRASTER IMGCODEC_PXM
                IMGCODEC_PFM SPNG FFMPEG GSTREAMER DSHOW MSMF MSMF_DXVA 1394 V4L AVFOUNDATION OBSENSOR LIBREALSENSE
                OPENNI OPENNI2 PVAPI XIMEA GPHOTO2 UEYE ARAVIS WIN32UI QT GTK VTK OPENGL DIRECTX CLP)
  set(WITH_${feature} OFF CACHE BOOL "")
endforeach()

# OpenCV looks for pthreads on UNIX only: without this the Windows build has no
# parallel framework at all; MinGW's posix model brings winpthreads.
set(HAVE_PTHREAD 1 CACHE BOOL "")
set(WITH_PTHREADS_PF ON CACHE BOOL "")
