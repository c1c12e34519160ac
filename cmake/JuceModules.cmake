# The JUCE modules, compiled once into tavro_juce. Every target that uses JUCE
# links tavro_juce and gets the modules' include folders and definitions from it.

add_library(tavro_juce STATIC)

target_link_libraries(tavro_juce
  PRIVATE
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra
    juce::juce_audio_basics
    juce::juce_audio_devices
    juce::juce_audio_formats
    juce::juce_audio_processors
    juce::juce_audio_utils
    juce::juce_recommended_config_flags)

target_compile_definitions(tavro_juce
  PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_CURL=1
    JUCE_WEB_BROWSER=0
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_PLUGINHOST_VST3=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

# Re-export what the modules' interface targets give their users.
target_include_directories(tavro_juce SYSTEM INTERFACE
  $<TARGET_PROPERTY:tavro_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(tavro_juce INTERFACE
  $<TARGET_PROPERTY:tavro_juce,COMPILE_DEFINITIONS>)

# Debian's JUCE links the system codecs.
pkg_check_modules(TAVRO_JUCE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
  flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib libcurl freetype2 alsa)
find_package(Threads REQUIRED)
target_link_libraries(tavro_juce PUBLIC
  PkgConfig::TAVRO_JUCE_SYSTEM_LIBS Threads::Threads ${CMAKE_DL_LIBS} rt)
