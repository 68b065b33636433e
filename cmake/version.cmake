# The suite's version: project(VERSION) plus `git describe` when the source is a git checkout,
# e.g. 2.0.0+g1a2b3c4 or 2.0.0+v2.0.0.3.g1a2b3c4.dirty. Every program's --version prints it and
# the package carries it. Taken when CMake configures.
set(SUITE_VERSION ${PROJECT_VERSION})
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --always --dirty
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE _describe OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _describe_status ERROR_QUIET)
  if(_describe_status EQUAL 0 AND _describe)
    # A bare hash gets a 'g' as `git describe` gives it after a tag; only characters a
    # Debian version allows after the '+'.
    if(_describe MATCHES "^[0-9a-f]+(-dirty)?$")
      set(_describe "g${_describe}")
    endif()
    string(REGEX REPLACE "[^A-Za-z0-9.+~]" "." _describe "${_describe}")
    set(SUITE_VERSION "${PROJECT_VERSION}+${_describe}")
    # Configure again when a commit moves HEAD, so the version follows.
    execute_process(COMMAND ${GIT_EXECUTABLE} symbolic-ref -q HEAD
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _branch
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    foreach(_ref HEAD ${_branch})
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path ${_ref}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _ref_file
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(_ref_file AND EXISTS ${_ref_file})
        set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_ref_file})
      endif()
    endforeach()
  endif()
endif()
message(STATUS "Suite version: ${SUITE_VERSION}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/suite_version.h.in ${PROJECT_BINARY_DIR}/generated/suite_version.h @ONLY)
add_library(suite_version INTERFACE)
target_include_directories(suite_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
