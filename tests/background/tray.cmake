# Status item: icon drawing and texts (no bus), and the item on a private session bus.
varnel_test(tray_icon_test SOURCES tray_icon_test.cpp
  DEPS varnel_background varnel_state varnel_pack LABELS unit)

add_library(varnel_tray_testing STATIC tray_watcher.cpp tray_bus_client.cpp)
target_link_libraries(varnel_tray_testing PUBLIC varnel_background Threads::Threads)
varnel_warnings(varnel_tray_testing)

varnel_test(tray_controller_test SOURCES tray_controller_test.cpp
  DEPS varnel_tray_testing varnel_background varnel_state varnel_pack LABELS dbus)

target_compile_definitions(tray_controller_test PRIVATE VARNEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
