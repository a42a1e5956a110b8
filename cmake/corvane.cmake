# One static library per package; its *_test.cpp files form one test binary.
set(CORVANE_WARNINGS -Wall -Wextra -Werror)

# corvane_package(<name> [DEPS targets...] [TEST_DEPS targets...] [LABELS labels...]
#                 [SOURCES extra...] [TEST_TIMEOUT seconds])
function(corvane_package name)
  cmake_parse_arguments(P "" "TEST_TIMEOUT" "DEPS;TEST_DEPS;LABELS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "(_test|_benchmark)\\.cpp$")
  add_library(corvane_${name} STATIC ${srcs} ${P_SOURCES})
  add_library(corvane::${name} ALIAS corvane_${name})
  target_include_directories(corvane_${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(corvane_${name} PUBLIC ${P_DEPS} Threads::Threads)
  target_compile_options(corvane_${name} PRIVATE ${CORVANE_WARNINGS})

  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    add_executable(${name}_test ${tests})
    target_link_libraries(${name}_test PRIVATE corvane_${name} ${P_TEST_DEPS} GTest::gtest_main GTest::gmock)
    target_compile_options(${name}_test PRIVATE ${CORVANE_WARNINGS})
    add_test(NAME ${name} COMMAND ${name}_test --gtest_brief=1)
    if(NOT P_LABELS)
      set(P_LABELS unit)
    endif()
    if(NOT P_TEST_TIMEOUT)
      set(P_TEST_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${P_LABELS}" TIMEOUT ${P_TEST_TIMEOUT}
      ENVIRONMENT "CORVANE_TESTDATA=${CORVANE_TESTDATA}")
  endif()
endfunction()

# Shared public test suites live beside the checkout; tests skip when absent.
if(DEFINED ENV{CORVANE_TESTDATA})
  set(CORVANE_TESTDATA $ENV{CORVANE_TESTDATA})
else()
  get_filename_component(CORVANE_TESTDATA ${PROJECT_SOURCE_DIR}/../shared/testdata ABSOLUTE)
endif()
