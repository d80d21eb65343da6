# End-to-end tests: the real VelmoraDesk on a private headless desktop (Xvfb, openbox, a
# private session bus, dunst, tint2), started by tests/e2e/run.py once per scenario. The
# screenshots and the desktop's logs go to test-results/e2e-<scenario>/ in the build tree.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VELMORA_E2E_RESULTS ${CMAKE_BINARY_DIR}/test-results)

function(velmora_add_e2e scenario timeout)
    set(program)
    if(NOT scenario STREQUAL "harness")
        set(program --program $<TARGET_FILE:VelmoraDesk>)
    endif()
    add_test(NAME e2e_${scenario}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/run.py
                     --scenario ${scenario} ${program} --results ${VELMORA_E2E_RESULTS})
    set_tests_properties(e2e_${scenario} PROPERTIES LABELS e2e TIMEOUT ${timeout}
                         RUN_SERIAL TRUE)
endfunction()

velmora_add_e2e(harness 60)

if(TARGET VelmoraDesk)
    velmora_add_e2e(startup 180)
    velmora_add_e2e(sign-in 180)
    # Holding a button down on the tray icon must not open its menu; the release does.
    velmora_add_e2e(tray-press 120)
endif()
