# Registers a GoogleTest executable's tests with CTest one process per test suite, run after each
# build of the executable:
#   cmake -D TEST_EXECUTABLE=… -D TEST_PREFIX=core. -D TEST_FILTER=… -D TEST_LABELS=quick
#         -D OUTPUT=…/tests.cmake -P gtest_suites.cmake
# TEST_FILTER is a negative GoogleTest filter (the tests registered elsewhere, one by one).
# Starting a sanitizer build's test process costs about as much as a short test, so a suite of
# twenty short tests in one process runs many times faster than twenty processes.
execute_process(COMMAND ${TEST_EXECUTABLE} --gtest_list_tests "--gtest_filter=-${TEST_FILTER}"
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${rc})")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  # A suite line starts in the first column and ends its name with a dot ("Suite." or
  # "Prefix/Suite.  # TypeParam = …"); test lines are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    set(name "${TEST_PREFIX}${suite}")
    string(APPEND script
      "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*:-${TEST_FILTER}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen LABELS [==[${TEST_LABELS}]==])\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${script}")
