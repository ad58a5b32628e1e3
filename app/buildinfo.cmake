# The About box names the source revision and its time, read from git when
# the build is configured. Outside a git checkout of this tree the revision is
# forty zeros and the time is that of configuring.
set(ZEMUI_SOURCE_REVISION "0000000000000000000000000000000000000000")
unset(ZEMUI_SOURCE_EPOCH)
find_package(Git QUIET)
if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel HEAD
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        RESULT_VARIABLE ZEMUI_GIT_RESULT OUTPUT_VARIABLE ZEMUI_GIT_OUTPUT ERROR_QUIET
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REPLACE "\n" ";" ZEMUI_GIT_OUTPUT "${ZEMUI_GIT_OUTPUT}")
    list(LENGTH ZEMUI_GIT_OUTPUT ZEMUI_GIT_LINES)
    if(ZEMUI_GIT_RESULT EQUAL 0 AND ZEMUI_GIT_LINES EQUAL 2)
        list(GET ZEMUI_GIT_OUTPUT 0 ZEMUI_GIT_TOPLEVEL)
        list(GET ZEMUI_GIT_OUTPUT 1 ZEMUI_GIT_HEAD)
        get_filename_component(ZEMUI_GIT_TOPLEVEL "${ZEMUI_GIT_TOPLEVEL}" REALPATH)
        get_filename_component(ZEMUI_SOURCE_REAL "${CMAKE_SOURCE_DIR}" REALPATH)
        # A tree unpacked inside some other repository is not a checkout.
        if(ZEMUI_GIT_TOPLEVEL STREQUAL ZEMUI_SOURCE_REAL AND ZEMUI_GIT_HEAD MATCHES "^[0-9a-f]+$")
            string(LENGTH "${ZEMUI_GIT_HEAD}" ZEMUI_GIT_HEAD_LENGTH)
            if(ZEMUI_GIT_HEAD_LENGTH EQUAL 40)
                set(ZEMUI_SOURCE_REVISION "${ZEMUI_GIT_HEAD}")
                execute_process(COMMAND ${GIT_EXECUTABLE} show -s --format=%ct HEAD
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE ZEMUI_GIT_EPOCH ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
                if(ZEMUI_GIT_EPOCH MATCHES "^[0-9]+$")
                    set(ZEMUI_SOURCE_EPOCH "${ZEMUI_GIT_EPOCH}")
                endif()
            endif()
            # Configure again when the checkout moves to another commit.
            execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path HEAD --git-path logs/HEAD
                WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                OUTPUT_VARIABLE ZEMUI_GIT_PATHS ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
            string(REPLACE "\n" ";" ZEMUI_GIT_PATHS "${ZEMUI_GIT_PATHS}")
            foreach(ZEMUI_GIT_PATH IN LISTS ZEMUI_GIT_PATHS)
                get_filename_component(ZEMUI_GIT_PATH "${ZEMUI_GIT_PATH}" ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
                if(EXISTS "${ZEMUI_GIT_PATH}")
                    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ZEMUI_GIT_PATH}")
                endif()
            endforeach()
        endif()
    endif()
endif()
# string(TIMESTAMP) gives the time of SOURCE_DATE_EPOCH when it is set: the
# commit's time, so that configuring again rebuilds nothing.
set(ZEMUI_SAVED_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(DEFINED ZEMUI_SOURCE_EPOCH)
    set(ENV{SOURCE_DATE_EPOCH} "${ZEMUI_SOURCE_EPOCH}")
endif()
string(TIMESTAMP ZEMUI_BUILD_TIME "%Y-%m-%d_%H:%M:%S" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${ZEMUI_SAVED_EPOCH}")
