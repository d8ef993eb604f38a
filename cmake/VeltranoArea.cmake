# One static library per area of the client. Sources are the .cpp files of the
# area's folder (not its sub-folders, which may hold areas of their own).
# RECURSE takes the sources of the sub-folders too (one library for a whole tree);
# EXCLUDE names sub-folders left out of it (areas of their own).
# An area with no sources yet is an interface library that still carries its needs.
function(veltrano_area name dir)
  cmake_parse_arguments(A "RECURSE" "" "DEPS;EXTRA_SOURCES;EXCLUDE" ${ARGN})
  if(A_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    foreach(sub ${A_EXCLUDE})
      list(FILTER sources EXCLUDE REGEX "^${dir}/${sub}/")
    endforeach()
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  endif()
  if(NOT sources AND NOT A_EXTRA_SOURCES)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${A_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources} ${A_EXTRA_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# One test program per area: every *_test.cpp of the folder, each test case run as
# its own process by CTest (so each gets its own temporary HOME).
# LOCK names a CTest resource lock that the tests of the program share: tests that
# drive the pointer or read the screen of the one virtual display never run at once.
# FILTER (a gtest filter) registers only the tests it matches.
function(veltrano_area_tests name dir)
  cmake_parse_arguments(A "RECURSE" "LOCK;FILTER" "DEPS" ${ARGN})
  if(A_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE testsupport ${A_DEPS})
  set(lock)
  if(A_LOCK)
    set(lock RESOURCE_LOCK ${A_LOCK})
  endif()
  math(EXPR limit "120 * ${VELTRANO_TEST_TIME_SCALE}")
  set(filter)
  if(A_FILTER)
    set(filter TEST_FILTER ${A_FILTER})
  endif()
  # Test discovery flattens the property list, so a ";"-separated ENVIRONMENT value would
  # arrive as one variable plus stray words: one variable per property instead.
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    DISCOVERY_TIMEOUT 60
    ${filter}
    PROPERTIES TIMEOUT ${limit} ${lock} ENVIRONMENT "LANG=C.UTF-8"
               ENVIRONMENT_MODIFICATION "VELTRANO_SOURCE_DIR=set:${CMAKE_SOURCE_DIR}")
endfunction()
