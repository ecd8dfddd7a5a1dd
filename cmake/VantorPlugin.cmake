# The VST 2.4 deliverable and VST hosting build against our own interface headers.
juce_set_vst2_sdk_path("${CMAKE_SOURCE_DIR}/platform/vst2")

# Factory kits, mapping presets and the update helper of the build tree; each built
# deliverable finds it through the "Vantor.registry" file written beside it.
set(VANTOR_DATA_DIR "${CMAKE_BINARY_DIR}/data" CACHE INTERNAL "")

# The plug-in's shared code target and the product settings every deliverable shares.
juce_add_plugin(Vantor
    PRODUCT_NAME "Vantor"
    COMPANY_NAME "Orbiquelle"
    VERSION 2.1.1
    PLUGIN_MANUFACTURER_CODE Orbq
    PLUGIN_CODE Vntr
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    NEEDS_WEB_BROWSER TRUE
    NEEDS_CURL TRUE
    VST3_CATEGORIES "Instrument" "Instrument Drum Sampler"
    FORMATS ${VANTOR_FORMATS})

target_compile_definitions(Vantor
    PUBLIC
        JUCE_USE_MP3AUDIOFORMAT=1
        JUCE_JACK=1
        JUCE_ALSA=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        DONT_SET_USING_JUCE_NAMESPACE=1
        # Tests load the built modules through JUCE's hosting; the wrappers must see it too.
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_VST=1)

target_include_directories(Vantor PUBLIC "${CMAKE_SOURCE_DIR}")
# libcurl and the thirty libraries under it are opened when the update check first asks, not
# loaded with every process and module of ours: nothing else refers to them, so the linker
# (--as-needed) leaves them out.
set_source_files_properties("${JUCE_MODULES_DIR}/juce_core/juce_core.cpp" TARGET_DIRECTORY Vantor
                            PROPERTIES COMPILE_DEFINITIONS "JUCE_LOAD_CURL_SYMBOLS_LAZILY=1")

target_link_libraries(Vantor
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_basics
        juce::juce_dsp
        juce::juce_cryptography
        juce::juce_gui_extra
        juce::juce_gui_basics
        juce::juce_graphics
        juce::juce_data_structures
        juce::juce_events
        juce::juce_core
    PUBLIC
        PkgConfig::VANTOR_CODECS
        juce::juce_recommended_config_flags
        juce::juce_recommended_lto_flags
        juce::juce_recommended_warning_flags)

# Everything that links the shared code (tests, benchmarks, tools) sees the same module headers and macros.
function(vantor_link_core target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Vantor,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Vantor,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE Vantor)
endfunction()
