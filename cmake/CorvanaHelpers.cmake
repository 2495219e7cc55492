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

# Precompiled headers: the standard, Qt, QCoro and JSON headers most files
# include. Two shared headers serve every area library and every test (built
# once, reused by each target), so their flags must match every user's: GCC
# drops a header built with a macro the file lacks (-Winvalid-pch, an error
# here). The shared targets therefore define only what every user defines
# (QT_CORE_LIB and the common definitions) and take the other modules' include
# folders without their QT_<MODULE>_LIB macros; the test header adds QtTest,
# which reads the Gui, Widgets, Network and Test macros every test defines.
option(CORVANA_PCH "Use precompiled headers" ON)
set(CORVANA_PCH_HEADERS
  <algorithm> <any> <array> <chrono> <cmath> <exception> <functional> <map> <memory>
  <optional> <stdexcept> <string> <type_traits> <utility> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo>
  <QFuture> <QHash> <QList> <QMap> <QObject> <QPointer> <QRegularExpression> <QSet>
  <QStandardPaths> <QString> <QStringList> <QTimer> <QUrl> <QVariant> <QVariantMap>
  <QColor> <QFontMetrics> <QGuiApplication> <QIcon> <QMouseEvent> <QPainter>
  <QPainterPath> <QPalette>
  <QApplication> <QHBoxLayout> <QLabel> <QLineEdit> <QScrollArea> <QScrollBar>
  <QVBoxLayout> <QWidget>
  <QNetworkAccessManager> <QNetworkReply>
  <qcoro/qcorotask.h> <qcoro/qcorofuture.h> <qcoro/qcorosignal.h> <qcoro/qcorotimer.h>
  <nlohmann/json.hpp>
)
set(CORVANA_TEST_PCH_HEADERS ${CORVANA_PCH_HEADERS} <QSignalSpy> <QTemporaryDir> <QTest>)

# The tests' own code keeps line tables only (file and line in a backtrace or
# a debugger's step): full debug info costs a quarter of a test file's compile
# time, and the libraries under test keep theirs.
set(CORVANA_TEST_DEBUG_OPTIONS $<$<CONFIG:RelWithDebInfo>:-g1>)

# ccache hashes the preprocessed text; GCC must mark where the header goes in it.
set(CORVANA_PCH_OPTIONS $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-fpch-preprocess>)

# Creates the shared header targets; called once every global compile option
# (the sanitizers) is set, so that the headers are built with them too.
function(corvana_add_precompiled_headers)
  if(NOT CORVANA_PCH)
    return()
  endif()
  set(empty "${CMAKE_BINARY_DIR}/corvana_pch_empty.cpp")
  if(NOT EXISTS "${empty}")
    file(WRITE "${empty}" "")
  endif()
  set(includes)
  foreach(module Qt6::Gui Qt6::Widgets Qt6::Network QCoro6::Core QCoro6::Network nlohmann_json::nlohmann_json)
    list(APPEND includes "$<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>")
  endforeach()
  add_library(corvana_pch OBJECT "${empty}")
  target_link_libraries(corvana_pch PRIVATE Qt6::Core)
  target_include_directories(corvana_pch SYSTEM PRIVATE ${includes})
  corvana_apply_warnings(corvana_pch)
  target_compile_options(corvana_pch PRIVATE ${CORVANA_PCH_OPTIONS})
  target_precompile_headers(corvana_pch PRIVATE ${CORVANA_PCH_HEADERS})
  set_target_properties(corvana_pch PROPERTIES AUTOMOC OFF)

  if(CORVANA_BUILD_TESTS)
    add_library(corvana_test_pch OBJECT "${empty}")
    target_link_libraries(corvana_test_pch PRIVATE Qt6::Test Qt6::Widgets Qt6::Network)
    target_include_directories(corvana_test_pch SYSTEM PRIVATE ${includes})
    corvana_apply_warnings(corvana_test_pch)
    target_compile_options(corvana_test_pch PRIVATE ${CORVANA_PCH_OPTIONS} ${CORVANA_TEST_DEBUG_OPTIONS})
    target_precompile_headers(corvana_test_pch PRIVATE ${CORVANA_TEST_PCH_HEADERS})
    set_target_properties(corvana_test_pch PROPERTIES AUTOMOC OFF)
  endif()
endfunction()

# Gives a target one of the shared headers (corvana_pch or corvana_test_pch).
function(corvana_use_precompiled_headers target pch)
  if(CORVANA_PCH)
    target_precompile_headers(${target} REUSE_FROM ${pch})
    target_compile_options(${target} PRIVATE ${CORVANA_PCH_OPTIONS})
  endif()
endfunction()

function(corvana_apply_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(CMAKE_UNITY_BUILD)
    # GCC takes a file included into a unity file for a header and warns on
    # every coroutine frame that holds a lambda.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
  endif()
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
  corvana_use_precompiled_headers(${name} corvana_pch)
  set_property(GLOBAL APPEND PROPERTY CORVANA_AREA_LIBRARIES ${name})
endfunction()

# corvana_add_test(NAME [SANITIZE] SOURCES ... [SEPARATE ...] LINK ...): target test-NAME,
# registered with ctest. SANITIZE builds this one executable with the sanitizers
# in every build. SEPARATE files are compiled on their own, outside the unity
# files: their unnamed namespaces hold helpers of the same names as another
# file's.
function(corvana_add_test name)
  cmake_parse_arguments(ARG "SANITIZE" "" "SOURCES;SEPARATE;LINK" ${ARGN})
  add_executable(test-${name} ${ARG_SOURCES} ${ARG_SEPARATE})
  if(ARG_SEPARATE)
    set_source_files_properties(${ARG_SEPARATE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  target_link_libraries(test-${name} PRIVATE corvana_test_support Qt6::Test ${ARG_LINK})
  corvana_apply_warnings(test-${name})
  target_compile_options(test-${name} PRIVATE ${CORVANA_TEST_DEBUG_OPTIONS})
  if(ARG_SANITIZE AND NOT CORVANA_SANITIZE)
    # Its own flags: the shared header does not fit, and it is one small file.
    target_compile_options(test-${name} PRIVATE ${CORVANA_SANITIZER_COMPILE_FLAGS})
    target_link_options(test-${name} PRIVATE ${CORVANA_SANITIZER_FLAGS})
  else()
    corvana_use_precompiled_headers(test-${name} corvana_test_pch)
  endif()
  add_test(NAME ${name} COMMAND test-${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;CORVANA_TEST_ARTIFACTS=${CMAKE_BINARY_DIR}/test-artifacts"
    TIMEOUT 300)
  if(ARG_SANITIZE OR CORVANA_SANITIZE)
    corvana_sanitizer_environment(${name})
  endif()
endfunction()
