# The start-up sequence and frame (main.cpp is compiled in: the App library exports only its
# entry), the single-instance hand-over, and the host's desktop components.
velmora_add_qtest(tst_startup
    SOURCES app/tst_startup.cpp app/stderr_capture.h ${VELMORA_APP_MAIN_SOURCES}
    LIBS velmora_startup velmora_views velmora_endpoint velmora_settings velmora_base)
velmora_add_qtest(tst_single_instance SOURCES app/tst_single_instance.cpp LIBS velmora_startup)

if(TARGET velmora_host)
    velmora_add_qtest(tst_host_components SOURCES host/tst_host_components.cpp LIBS velmora_host)
    velmora_add_qtest(tst_host_program SOURCES host/tst_host_program.cpp LIBS Qt6::Network)
    # The program is run as a whole: from a copy without its library, and as built.
    target_compile_definitions(tst_host_program PRIVATE
        VELMORA_PROGRAM="$<TARGET_FILE:VelmoraDesk>")
    add_dependencies(tst_host_program VelmoraDesk)
    if(UNIX AND NOT APPLE)
        velmora_add_qtest(tst_host_notifications SOURCES host/tst_host_notifications.cpp
                          LIBS velmora_host Qt6::DBus)
    endif()
endif()
