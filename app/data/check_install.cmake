# Installs the build into a fresh prefix and checks that the binary, the menu
# entry, the icon and the AppStream file land where desktops look for them.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path
    bin/varneth
    share/applications/varneth.desktop
    share/icons/hicolor/scalable/apps/varneth.svg
    share/metainfo/io.github.varneth.Varneth.metainfo.xml)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "missing after install: ${path}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
