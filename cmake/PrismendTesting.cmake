# Locales compiled into the build for the runs in other languages (tests/CMakeLists.txt).
set(PRISMEND_TEST_LOCALES ${CMAKE_BINARY_DIR}/locales)

# Test executables: one ctest entry per GoogleTest binary, run under Wine on the
# Windows build through CMAKE_CROSSCOMPILING_EMULATOR.

if(WIN32)
  set(PRISMEND_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(PRISMEND_TEST_ENV
      "WINEPREFIX=${PRISMEND_WINE_PREFIX}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=")
else()
  set(PRISMEND_TEST_ENV "")
endif()

# Labels of the test runs, for ctest -L and -LE:
#   stress      concurrency stress tests, bounded in time and rounds
#   exhaustive  sweeps over whole input ranges
#   slow        runs that take long (under valgrind, for example)
#   tsan        what the ThreadSanitizer run takes: every run of these helpers but the
#               exhaustive ones, which have nothing for it to find and take the longest

# prismend_add_test(NAME SOURCES src... [LIBS lib...] [LABELS label...])
function(prismend_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} prismend_gtest_main)
  prismend_add_test_run(${name} ${name} LABELS ${T_LABELS})
endfunction()

# prismend_add_test_run(TEST_NAME EXECUTABLE [ENV VAR=VALUE...] [ARGS arg...] [LABELS label...])
function(prismend_add_test_run test_name executable)
  cmake_parse_arguments(R "" "" "ENV;ARGS;LABELS" ${ARGN})
  add_test(NAME ${test_name} COMMAND ${executable} ${R_ARGS})
  set(labels ${R_LABELS})
  if(NOT "exhaustive" IN_LIST labels)
    list(APPEND labels tsan)
  endif()
  set_tests_properties(${test_name} PROPERTIES LABELS "${labels}")
  set(env ${PRISMEND_TEST_ENV} ${R_ENV})
  # English unless the run asks for another language.
  set(lang "")
  foreach(e ${R_ENV})
    if(e MATCHES "^LANG=(.*)$")
      set(lang ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT lang)
    set(lang en_US.UTF-8)
    list(APPEND env "LANG=${lang}")
  endif()
  list(APPEND env "LANGUAGE=" "LC_ALL=" "LC_MESSAGES=")
  set(fixtures "")
  if(WIN32)
    list(APPEND fixtures wineprefix)
    if(NOT lang MATCHES "^en_")
      # Wine takes the resource language from the process locale, and a locale the
      # system lacks falls back to English; so the runs use locales compiled into the
      # build. A Wine process whose locale differs from the prefix's rewrites the
      # prefix's regional settings, so such a run has the prefix to itself.
      list(APPEND env "LOCPATH=${PRISMEND_TEST_LOCALES}")
      list(APPEND fixtures test_locales)
      set_tests_properties(${test_name} PROPERTIES RUN_SERIAL ON)
    endif()
  endif()
  set_tests_properties(${test_name} PROPERTIES ENVIRONMENT "${env}" FIXTURES_REQUIRED "${fixtures}")
endfunction()

# prismend_add_module_test(NAME SOURCES src... [LIBS lib...] [LABELS label...]): a test that
# loads the built module at run time as a host does (tests/support/loaded_module.h) and
# links none of its code.
function(prismend_add_module_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  prismend_add_test(${name} SOURCES ${T_SOURCES}
                    LIBS ${T_LIBS} prismend_test_support prismend_platform ombrel_link ombrel_frames
                    LABELS ${T_LABELS})
  target_compile_definitions(${name} PRIVATE PRISMEND_MODULE_FILE="$<TARGET_FILE_NAME:Prismend>")
  add_dependencies(${name} Prismend)
  # The module's classes have no type information in the test program for UBSan to check.
  if(PRISMEND_SANITIZE MATCHES "undefined")
    target_compile_options(${name} PRIVATE -fno-sanitize=vptr)
  endif()
endfunction()
