# Adds every .cpp/.h of the calling folder to a target; new files are picked up
# at the next build without editing a list.
function(tarsenn_glob_sources target)
    file(GLOB _sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(_sources)
        target_sources(${target} PRIVATE ${_sources})
    endif()
endfunction()

# tarsenn_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>]
#                  [ENV <VAR=value...>] [TIMEOUT <seconds>])
function(tarsenn_add_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
    qt_add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES
        LABELS "${T_LABELS}"
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENV}")
endfunction()

# Globbed folders can gain headers with Q_OBJECT, and Ninja does not rerun moc
# for a target whose file list changed. When the list differs from the last
# configure, the target's moc timestamp is dropped so moc runs again.
function(tarsenn_autogen_follows_sources)
    foreach(target IN LISTS ARGN)
        if(TARGET ${target})
            get_target_property(_sources ${target} SOURCES)
            get_target_property(_binary_dir ${target} BINARY_DIR)
            set(_list_file ${CMAKE_BINARY_DIR}/autogen-inputs/${target}.txt)
            set(_previous "")
            if(EXISTS ${_list_file})
                file(READ ${_list_file} _previous)
            endif()
            if(NOT _previous STREQUAL "${_sources}")
                file(WRITE ${_list_file} "${_sources}")
                file(REMOVE ${_binary_dir}/${target}_autogen/timestamp)
            endif()
        endif()
    endforeach()
endfunction()
