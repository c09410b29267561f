# The layer check: scripts/check_layers.py holds the table of layers (folder -> the folders it may
# include) and fails the build when a file includes a header from a layer its library does not
# link, or when a library links a layer the table does not allow. It runs before anything is
# compiled and again whenever a source changes; ctest runs it as the test "layers".
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# What each library links, as the lists above declare it.
set(layer_libraries corvane8_platform corvane8_base corvane8_imaging corvane8_viewer
  corvane8_browser corvane8_browser_widgets corvane8_thumbs corvane8_options
  corvane8_options_widgets corvane8_batch corvane8_batch_widgets corvane8_editing
  corvane8_editing_widgets corvane8_mainwin corvane8_app
  corvane8_app_widgets corvane8 corvane8_scan corvane8_scan_widgets)
set(layer_links "")
foreach(lib ${layer_libraries})
  get_target_property(linked ${lib} LINK_LIBRARIES)
  if(NOT linked)
    set(linked "")
  endif()
  string(APPEND layer_links "${lib}: ${linked}\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/layer_links.txt CONTENT "${layer_links}")

set(layer_globs "")
foreach(folder platform base imaging viewer browser thumbs options batch editing scan mainwin app tests
    bench fuzz)
  list(APPEND layer_globs ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
endforeach()
file(GLOB_RECURSE layer_sources CONFIGURE_DEPENDS ${layer_globs})

set(layer_check_command ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/check_layers.py
  ${CMAKE_SOURCE_DIR} --links ${CMAKE_BINARY_DIR}/layer_links.txt)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/layer_check.stamp
  COMMAND ${layer_check_command}
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/layer_check.stamp
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/check_layers.py ${CMAKE_BINARY_DIR}/layer_links.txt ${layer_sources}
  COMMENT "Checking the layers' includes"
  VERBATIM)
add_custom_target(layer_check ALL DEPENDS ${CMAKE_BINARY_DIR}/layer_check.stamp)
# The lowest library waits for the check, and every other library for it, so an upward include
# stops the build before anything compiles.
add_dependencies(corvane8_platform layer_check)

if(CORVANE8_TESTS)
  add_test(NAME layers COMMAND ${layer_check_command})
  set_tests_properties(layers PROPERTIES LABELS quick)
endif()
