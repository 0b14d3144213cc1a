include(GoogleTest)

# qvn_add_test(name LABEL unit|integration|e2e SOURCES ... [LIBS ...])
# Every test process starts in a fresh temporary folder (see tests/support).
# Suites named *Inside or *InsideKeyring are inner halves run by an outer test
# (tests/support/ChildTests.h).
function(qvn_add_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE qvn_testsupport ${T_LIBS})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_FILTER "-*Inside.*:*InsideKeyring.*"
    PROPERTIES LABELS ${T_LABEL} TIMEOUT 300)
endfunction()
