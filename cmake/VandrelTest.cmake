# vandrel_add_test(<name> SOURCES <files...> LIBS <targets...> [XVFB])
# One QtTest executable, registered with CTest. Widget tests run offscreen; XVFB tests run
# under a real X server through xvfb-run and are labelled so they can be picked out.
function(vandrel_add_test name)
    cmake_parse_arguments(T "XVFB" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test testsupport ${T_LIBS})
    if(T_XVFB)
        add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}>)
        set_tests_properties(${name} PROPERTIES LABELS xvfb
            ENVIRONMENT "QT_QPA_PLATFORM=xcb;DBUS_SESSION_BUS_ADDRESS=disabled:")
    else()
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;DBUS_SESSION_BUS_ADDRESS=disabled:")
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()
