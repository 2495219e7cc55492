# One helper per kind of target, so every area is declared the same way.

set(CORVANA_COMMON_DEFINITIONS
  QT_NO_CAST_FROM_ASCII
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_FOREACH
  QT_NO_KEYWORDS
)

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

# corvana_add_test(NAME SOURCES ... LINK ...): target test-NAME, registered with ctest.
function(corvana_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_executable(test-${name} ${ARG_SOURCES})
  target_link_libraries(test-${name} PRIVATE corvana_test_support Qt6::Test ${ARG_LINK})
  corvana_apply_warnings(test-${name})
  add_test(NAME ${name} COMMAND test-${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;CORVANA_TEST_ARTIFACTS=${CMAKE_BINARY_DIR}/test-artifacts"
    TIMEOUT 300)
endfunction()
