# End-to-end tests: the real VelmoraDesk on a private headless desktop (Xvfb, openbox, a
# private session bus, dunst, tint2), started by tests/e2e/run.py once per scenario.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VELMORA_E2E_RESULTS ${CMAKE_BINARY_DIR}/test-results)

add_test(NAME e2e_harness
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/run.py
                 --scenario harness --results ${VELMORA_E2E_RESULTS})
set_tests_properties(e2e_harness PROPERTIES LABELS e2e TIMEOUT 60)

if(TARGET VelmoraDesk)
    foreach(scenario startup sign-in)
        add_test(NAME e2e_${scenario}
                 COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/run.py
                         --scenario ${scenario} --program $<TARGET_FILE:VelmoraDesk>
                         --results ${VELMORA_E2E_RESULTS})
        # The program loads the App library at run time: build it before these tests run.
        set_tests_properties(e2e_${scenario} PROPERTIES LABELS e2e TIMEOUT 180
                             RUN_SERIAL TRUE)
    endforeach()
endif()
