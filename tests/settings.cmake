velmora_add_qtest(tst_config_file SOURCES services/tst_config_file.cpp LIBS velmora_settings)
target_compile_definitions(tst_config_file PRIVATE
    VELMORA_SETTINGS_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/services/fixtures")
velmora_add_qtest(tst_api SOURCES services/tst_api.cpp LIBS velmora_settings)
