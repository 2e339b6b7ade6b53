# Each subsystem is one object library. Its objects go into three link variants:
#   kelvo        the shipped shared library, on the real platform
#   kelvo_posix  a static archive of the same, for tests that need real threads
#   kelvo_sim    a static archive on simulated time, for every other test

set_property(GLOBAL PROPERTY KELVO_SUBSYSTEMS "")

# kelvo_subsystem(name): the object library kelvo_<name> of every .cpp below the calling folder, except the
# platform back ends. A folder without sources yet adds nothing.
function(kelvo_subsystem name)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/platform/(posix|simulated)/")
    if(NOT sources)
        return()
    endif()
    add_library(kelvo_${name} OBJECT ${sources})
    target_include_directories(kelvo_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
    target_link_libraries(kelvo_${name} PUBLIC fmt::fmt)
    # The shared library exports what KELVO_API marks (the host interface and what parts offer hosts), nothing else.
    set_target_properties(kelvo_${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    set_property(GLOBAL APPEND PROPERTY KELVO_SUBSYSTEMS kelvo_${name})
endfunction()

function(kelvo_link_libraries)
    get_property(subsystems GLOBAL PROPERTY KELVO_SUBSYSTEMS)
    set(objects "")
    foreach(s IN LISTS subsystems)
        list(APPEND objects $<TARGET_OBJECTS:${s}>)
    endforeach()
    set(deps fmt::fmt ZLIB::ZLIB PkgConfig::MINIZIP ${CMAKE_DL_LIBS} pthread)

    # Either back end may be missing while it is being written.
    if(TARGET kelvo_platform_posix)
        add_library(kelvo SHARED ${objects} $<TARGET_OBJECTS:kelvo_platform_posix>)
        target_link_libraries(kelvo PRIVATE ${deps} PkgConfig::ALSA)
        target_include_directories(kelvo PUBLIC ${PROJECT_SOURCE_DIR}/include)
        set_target_properties(kelvo PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
        install(TARGETS kelvo LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
        # What a host includes (the README's embedding section), with every header of the project that they include.
        set(host_headers
            kelvo/kelvo.h
            sensors/sensors.h facades/sensors.h
            integrator/traction/ftc_model.h integrator/forces/profile_forces.h facades/integrator.h
            integrator/motion/motion.h integrator/motion/probeg_records.h integrator/motion/rule_forecast.h
            integrator/motion/pneumo_brake.h
            integrator/regime/erg_results.h
            integrator/train/i_train.h
            storage/loading/postprocess_data.h storage/route/work_devision.h storage/route/schedule.h
            facades/brake.h brake/pneumo/pneumo_brake_controller.h
            facades/condevs.h condevs/connection/connection.h
            facades/virtrt.h virtrt/coupling/coupling.h)
        file(GLOB records RELATIVE ${PROJECT_SOURCE_DIR}/src CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/storage/records/*.h)
        list(APPEND host_headers ${records})
        install(CODE "set(KELVO_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
set(KELVO_HOST_HEADERS \"${host_headers}\")
set(KELVO_INCLUDE_DIR \"${CMAKE_INSTALL_INCLUDEDIR}\")")
        install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/install_headers.cmake)

        add_library(kelvo_posix STATIC ${objects} $<TARGET_OBJECTS:kelvo_platform_posix>)
        target_link_libraries(kelvo_posix PUBLIC ${deps} PkgConfig::ALSA)
        target_include_directories(kelvo_posix PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
    endif()

    if(TARGET kelvo_platform_simulated)
        add_library(kelvo_sim STATIC ${objects} $<TARGET_OBJECTS:kelvo_platform_simulated>)
        target_link_libraries(kelvo_sim PUBLIC ${deps})
        target_include_directories(kelvo_sim PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
    endif()
endfunction()
