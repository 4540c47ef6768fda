# Adds every .cpp/.h of the calling folder to a target; new files are picked up
# at the next build without editing a list.
function(tarsenn_glob_sources target)
    file(GLOB _sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(_sources)
        target_sources(${target} PRIVATE ${_sources})
    endif()
endfunction()

# Qt scans every program that links Qt Qml for the QML modules it imports,
# once while configuring and once while building, to link static plugins and
# to deploy. Qt is linked dynamically here and test programs are never
# deployed, so the scans only cost time.
function(tarsenn_skip_qml_import_scan)
    foreach(_target IN LISTS ARGN)
        set_target_properties(${_target} PROPERTIES QT_QML_MODULE_NO_IMPORT_SCAN TRUE)
    endforeach()
endfunction()

# tarsenn_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>]
#                  [ENV <VAR=value...>] [TIMEOUT <seconds>])
function(tarsenn_add_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
    qt_add_executable(${T_NAME} ${T_SOURCES})
    tarsenn_skip_qml_import_scan(${T_NAME})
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

# --- Build speed ---------------------------------------------------------------
#
# Most sources of the launcher logic and of everything built on it (the
# development server, the test support, the tests) spend most of their compile
# time parsing the same Qt and standard headers. The widely used ones are
# compiled once into a precompiled header on a target of their own,
# tarsenn_precompiled, and every target that links the logic reuses it. The
# set stays small on purpose: loading a larger header (Qt Gui, Qml,
# Concurrent, the controller) cost the many small test sources more than it
# saved the larger ones.
#
# The compiler accepts a precompiled header only where the macros defined at its
# creation are defined alike: tarsenn_precompiled therefore links exactly the
# Qt modules the logic links and defines nothing else, and only targets that
# link the logic (directly or through another library) share it. Those are found
# when the whole project is known, so a new test or library needs no
# registration.
set(TARSENN_PRECOMPILED_HEADER_FILES
    <QtCore/QByteArray> <QtCore/QCoreApplication> <QtCore/QCryptographicHash> <QtCore/QDateTime>
    <QtCore/QDir> <QtCore/QDirIterator> <QtCore/QElapsedTimer> <QtCore/QFile> <QtCore/QFileInfo>
    <QtCore/QFutureWatcher> <QtCore/QHash> <QtCore/QJsonArray> <QtCore/QJsonDocument> <QtCore/QJsonObject>
    <QtCore/QJsonValue> <QtCore/QList> <QtCore/QMap> <QtCore/QMutex> <QtCore/QObject> <QtCore/QPointer>
    <QtCore/QRandomGenerator> <QtCore/QRegularExpression> <QtCore/QSaveFile> <QtCore/QSet>
    <QtCore/QSettings> <QtCore/QStandardPaths> <QtCore/QString> <QtCore/QStringList> <QtCore/QTemporaryDir>
    <QtCore/QTimer> <QtCore/QTimeZone> <QtCore/QUrl> <QtCore/QUrlQuery> <QtCore/QUuid> <QtCore/QVariant>
    <QtCore/QtEndian>
    <QtNetwork/QNetworkAccessManager> <QtNetwork/QNetworkReply> <QtNetwork/QNetworkRequest>
    <algorithm> <array> <atomic> <cmath> <cstring> <functional> <limits> <memory> <optional> <vector>)

# The Qt modules the logic links; the precompiled header's target links the same.
set(TARSENN_LOGIC_QT_MODULES Qt6::Core Qt6::Gui Qt6::Network Qt6::WebSockets Qt6::Concurrent Qt6::Qml Qt6::Quick)

# Test programs parse Qt Test (which pulls in much of Qt Gui) and a few more
# headers in nearly every source, so they share a second, larger header of
# their own. Headers of the project stay out of it: a change to one would
# rebuild every test.
set(TARSENN_TEST_PRECOMPILED_HEADER_FILES
    ${TARSENN_PRECOMPILED_HEADER_FILES}
    <QtTest/QTest> <QtTest/QSignalSpy> <QtCore/QProcess> <QtCore/QTemporaryFile> <QtCore/QPair>
    <QtCore/QSharedPointer> <QtCore/QThread> <QtCore/QEventLoop> <QtCore/QBuffer> <QtCore/QLockFile>
    <QtNetwork/QSslConfiguration> <QtNetwork/QSslCertificate> <QtNetwork/QSslKey>
    <QtNetwork/QTcpServer> <QtNetwork/QTcpSocket>
    <csignal> <cstdio> <cerrno> <string> <utility>)

# Qt Test defines each program's own build and source folder for
# QFINDTESTDATA, which no test here uses; a macro that differs between the
# header's target and a program makes the compiler refuse the header, so both
# drop them.
function(_tarsenn_drop_test_folder_macros target)
    target_compile_options(${target} PRIVATE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
endfunction()

# The compiler also refuses a header precompiled for position-independent
# code in a program's sources and the other way round, so shared libraries
# (the logic, when built shared) reuse a second copy, tarsenn_precompiled_pic.
function(tarsenn_add_precompiled_header_target)
    foreach(_target tarsenn_precompiled tarsenn_precompiled_pic)
        add_library(${_target} OBJECT ${PROJECT_SOURCE_DIR}/cmake/precompiled.cpp)
        set_target_properties(${_target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
        target_link_libraries(${_target} PRIVATE ${TARSENN_LOGIC_QT_MODULES})
        target_precompile_headers(${_target} PRIVATE ${TARSENN_PRECOMPILED_HEADER_FILES})
    endforeach()
    set_target_properties(tarsenn_precompiled_pic PROPERTIES POSITION_INDEPENDENT_CODE ON)
    if(TARGET Qt6::Test)
        add_library(tarsenn_test_precompiled OBJECT ${PROJECT_SOURCE_DIR}/cmake/precompiled.cpp)
        set_target_properties(tarsenn_test_precompiled PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
        target_link_libraries(tarsenn_test_precompiled PRIVATE ${TARSENN_LOGIC_QT_MODULES} Qt6::Test)
        _tarsenn_drop_test_folder_macros(tarsenn_test_precompiled)
        target_precompile_headers(tarsenn_test_precompiled PRIVATE ${TARSENN_TEST_PRECOMPILED_HEADER_FILES})
    endif()
    # A precompiled header holds the absolute path of the checkout it was
    # made in, while the compiler cache matches across checkouts: one taken
    # from another checkout's build breaks every file that uses it. The
    # headers are always compiled here (seconds); the files using them are
    # still cached, keyed by the header's content.
    foreach(_target tarsenn_precompiled tarsenn_precompiled_pic tarsenn_test_precompiled)
        if(TARGET ${_target})
            set_target_properties(${_target} PROPERTIES C_COMPILER_LAUNCHER "" CXX_COMPILER_LAUNCHER "")
        endif()
    endforeach()
endfunction()

# Every build-system target below `dir`, recursively.
function(_tarsenn_collect_targets dir out)
    get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(_sub IN LISTS _subdirs)
        _tarsenn_collect_targets(${_sub} _more)
        list(APPEND _targets ${_more})
    endforeach()
    set(${out} ${_targets} PARENT_SCOPE)
endfunction()

# `library` and every target that links it, directly or through others.
function(_tarsenn_linkers_of library out)
    _tarsenn_collect_targets(${PROJECT_SOURCE_DIR} _all)
    set(_users ${library})
    set(_changed TRUE)
    while(_changed)
        set(_changed FALSE)
        foreach(_target IN LISTS _all)
            if(_target IN_LIST _users)
                continue()
            endif()
            get_target_property(_type ${_target} TYPE)
            if(NOT _type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
                continue()
            endif()
            get_target_property(_links ${_target} LINK_LIBRARIES)
            get_target_property(_interface ${_target} INTERFACE_LINK_LIBRARIES)
            foreach(_link IN LISTS _links _interface)
                if(_link IN_LIST _users)
                    list(APPEND _users ${_target})
                    set(_changed TRUE)
                    break()
                endif()
            endforeach()
        endforeach()
    endwhile()
    set(${out} ${_users} PARENT_SCOPE)
endfunction()

# Call once, at the end of the top-level list file, when the logic library is
# shared: every program that links it finds the platform layer there, so the
# updater core leaves the platform archive out of its link
# (TARSENN_PLATFORM_FROM_LOGIC). A second copy from the archive would give
# such a program two sets of the platform's state.
function(tarsenn_platform_from_logic)
    _tarsenn_linkers_of(tarsenn_logic _users)
    foreach(_target IN LISTS _users)
        set_target_properties(${_target} PROPERTIES TARSENN_PLATFORM_FROM_LOGIC ON)
    endforeach()
endfunction()

# Call once, at the end of the top-level list file.
function(tarsenn_share_precompiled_header)
    _tarsenn_linkers_of(tarsenn_logic _users)
    foreach(_target IN LISTS _users)
        get_target_property(_sources ${_target} SOURCES)
        get_target_property(_own ${_target} PRECOMPILE_HEADERS)
        get_target_property(_reuse ${_target} PRECOMPILE_HEADERS_REUSE_FROM)
        if(_sources AND NOT _own AND NOT _reuse)
            get_target_property(_type ${_target} TYPE)
            get_target_property(_pic ${_target} POSITION_INDEPENDENT_CODE)
            get_target_property(_links ${_target} LINK_LIBRARIES)
            if(_type MATCHES "^(SHARED_LIBRARY|MODULE_LIBRARY)$" OR _pic)
                target_precompile_headers(${_target} REUSE_FROM tarsenn_precompiled_pic)
            elseif(TARGET tarsenn_test_precompiled AND "Qt6::Test" IN_LIST _links)
                # Programs that link Qt Test also define its macro; they take the
                # test header, built with the same modules.
                target_precompile_headers(${_target} REUSE_FROM tarsenn_test_precompiled)
                _tarsenn_drop_test_folder_macros(${_target})
            else()
                target_precompile_headers(${_target} REUSE_FROM tarsenn_precompiled)
            endif()
            # A program's generated moc collection is empty when its classes'
            # moc output is included by their source; loading the header
            # there costs more than the whole file.
            get_target_property(_binary_dir ${_target} BINARY_DIR)
            if(_type STREQUAL "EXECUTABLE")
                set_source_files_properties(${_binary_dir}/${_target}_autogen/mocs_compilation.cpp
                    TARGET_DIRECTORY ${_target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
            endif()
        endif()
    endforeach()
endfunction()

# Call once, at the end of the top-level list file: the tests' and
# benchmarks' moc runs skip Qt's headers and the compiler's predefined
# macros, which change nothing in their output (see moc-project-headers.in).
# Quick Test programs keep the full run: their set-up slots take a
# QQmlEngine pointer, and only Qt's headers tell moc to register that type.
# Elsewhere a slot with such a parameter, queued, would fail loudly
# ("Cannot queue arguments"), never pass unseen.
function(tarsenn_slim_test_moc)
    get_target_property(_moc Qt6::moc IMPORTED_LOCATION)
    # The script holds each path in single quotes: a quote of the path's own
    # ends them, is escaped and opens them again.
    string(REPLACE "'" "'\\''" TARSENN_MOC_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
    string(REPLACE "'" "'\\''" TARSENN_MOC_BINARY_DIR "${PROJECT_BINARY_DIR}")
    string(REPLACE "'" "'\\''" TARSENN_MOC_PROGRAM "${_moc}")
    set(_wrapper "${PROJECT_BINARY_DIR}/moc-project-headers")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/moc-project-headers.in" "${_wrapper}"
        @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    get_property(_added DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
    foreach(_dir tests bench)
        if(${PROJECT_SOURCE_DIR}/${_dir} IN_LIST _added)
            _tarsenn_collect_targets(${PROJECT_SOURCE_DIR}/${_dir} _targets)
            foreach(_target IN LISTS _targets)
                get_target_property(_automoc ${_target} AUTOMOC)
                get_target_property(_links ${_target} LINK_LIBRARIES)
                if(_automoc AND NOT "Qt6::QuickTest" IN_LIST _links)
                    set_target_properties(${_target} PROPERTIES
                        AUTOMOC_EXECUTABLE ${_wrapper} AUTOMOC_COMPILER_PREDEFINES OFF)
                endif()
            endforeach()
        endif()
    endforeach()
endfunction()

# tarsenn_unity_build(<target> [BATCH <n>]): compiles the target's sources in
# batches of n (default 8) per translation unit, so shared headers are parsed
# once a batch. New files join automatically. File-local helpers therefore need
# names no other file of the target uses, and a using-declaration at file scope
# reaches the files after it; files that cannot live with that are listed with
# tarsenn_skip_unity_build beside the list file that adds them.
function(tarsenn_unity_build target)
    cmake_parse_arguments(U "" "BATCH" "" ${ARGN})
    if(NOT U_BATCH)
        set(U_BATCH 8)
    endif()
    if(TARSENN_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${U_BATCH})
    endif()
endfunction()

# tarsenn_skip_unity_build(<target> <files...>): compiles these sources of the
# target on their own (relative paths are taken from the calling folder).
function(tarsenn_skip_unity_build target)
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
