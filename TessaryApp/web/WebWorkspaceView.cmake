# The web workspace's WebKitGTK view: the window's content, built on the
# headless tessary_web library. Included by the shell's CMakeLists.txt, the
# only place that links GTK, so the rest of web/ stays free of it.
add_library(tessary_web_view STATIC
    ${CMAKE_CURRENT_LIST_DIR}/WebWorkspaceView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WebWorkspaceViewLoading.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WebWorkspaceViewPolicy.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WebWorkspaceViewSchemeTask.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WebWorkspaceViewScripts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WebWorkspaceViewSignals.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WebWorkspaceViewWatch.cpp
)
target_include_directories(tessary_web_view PUBLIC ${PROJECT_SOURCE_DIR}/TessaryApp)
target_link_libraries(tessary_web_view
    PUBLIC tessary_web tessary_platform PkgConfig::GTKMM PkgConfig::WEBKIT)
tessary_warnings(tessary_web_view)
