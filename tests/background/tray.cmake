# Status item: icon drawing and texts (no bus), and the item on a private session bus.
varnel_test(tray_icon_test SOURCES tray_icon_test.cpp
  DEPS varnel_tray varnel_state varnel_pack LABELS unit)

add_library(varnel_tray_testing STATIC tray_watcher.cpp tray_bus_client.cpp)
target_link_libraries(varnel_tray_testing PUBLIC varnel_tray Threads::Threads)
varnel_warnings(varnel_tray_testing)

# Every case takes the session bus's single watcher name, so no two run at once; other
# tests that stand in for the tray host should take the same lock.
add_executable(tray_controller_test tray_controller_test.cpp)
target_link_libraries(tray_controller_test PRIVATE varnel_tray_testing varnel_tray
  varnel_state varnel_pack GTest::gtest GTest::gtest_main)
varnel_warnings(tray_controller_test)
gtest_discover_tests(tray_controller_test DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS dbus RESOURCE_LOCK session_bus_tray_watcher)

target_compile_definitions(tray_controller_test PRIVATE VARNEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
