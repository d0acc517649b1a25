# Helpers shared by every folder's CMakeLists.

# zentrafel_library(<target> [DEPENDS <targets>...])
# One static library per source folder, made of the folder's own .cpp files.
# A folder that holds no sources yet still provides the target (as an interface
# library) so that dependants can name it.
function(zentrafel_library target)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
    zentrafel_warnings(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

function(zentrafel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ZENTRAFEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# zentrafel_test(<name> [NO_GTEST_MAIN] [DEPENDS <targets>...])
# One GoogleTest program per test folder, made of the folder's .cpp files.
# NO_GTEST_MAIN: the folder brings its own main (for example to start the
# user-interface application before the tests run).
function(zentrafel_test name)
  cmake_parse_arguments(ARG "NO_GTEST_MAIN" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  if(ARG_NO_GTEST_MAIN)
    set(gtest_main_lib GTest::gtest)
  else()
    set(gtest_main_lib GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gmock ${gtest_main_lib} Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    ZENTRAFEL_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}"
    ZENTRAFEL_BUILD_DIR="${PROJECT_BINARY_DIR}")
  zentrafel_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
