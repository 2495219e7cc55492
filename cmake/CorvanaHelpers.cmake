# One helper per kind of target, so every area is declared the same way.

set(CORVANA_COMMON_DEFINITIONS
  QT_NO_CAST_FROM_ASCII
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_FOREACH
  QT_NO_KEYWORDS
)

# Compile and link flags of a sanitized build (CORVANA_SANITIZE, or one test
# that asks for it), and the run-time options every sanitized test runs with.
set(CORVANA_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer)
# The instrumentation makes GCC see uninitialised reads that are not there.
set(CORVANA_SANITIZER_COMPILE_FLAGS ${CORVANA_SANITIZER_FLAGS} -Wno-maybe-uninitialized)
set(CORVANA_SANITIZER_ENVIRONMENT
  "ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizer/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizer/ubsan.supp"
)

# Gives a test the sanitizers' run-time options.
function(corvana_sanitizer_environment test)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${CORVANA_SANITIZER_ENVIRONMENT})
endfunction()

function(corvana_apply_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(CORVANA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE ${CORVANA_COMMON_DEFINITIONS})
endfunction()

# corvana_add_library(NAME SOURCES ... LINK ...): one static library per area.
function(corvana_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
  corvana_apply_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY CORVANA_AREA_LIBRARIES ${name})
endfunction()

# corvana_add_test(NAME [SANITIZE] SOURCES ... LINK ...): target test-NAME, registered with ctest.
# SANITIZE builds this one executable with the sanitizers in every build.
function(corvana_add_test name)
  cmake_parse_arguments(ARG "SANITIZE" "" "SOURCES;LINK" ${ARGN})
  add_executable(test-${name} ${ARG_SOURCES})
  target_link_libraries(test-${name} PRIVATE corvana_test_support Qt6::Test ${ARG_LINK})
  corvana_apply_warnings(test-${name})
  if(ARG_SANITIZE AND NOT CORVANA_SANITIZE)
    target_compile_options(test-${name} PRIVATE ${CORVANA_SANITIZER_COMPILE_FLAGS})
    target_link_options(test-${name} PRIVATE ${CORVANA_SANITIZER_FLAGS})
  endif()
  add_test(NAME ${name} COMMAND test-${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;CORVANA_TEST_ARTIFACTS=${CMAKE_BINARY_DIR}/test-artifacts"
    TIMEOUT 300)
  if(ARG_SANITIZE OR CORVANA_SANITIZE)
    corvana_sanitizer_environment(${name})
  endif()
endfunction()
