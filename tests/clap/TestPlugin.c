/* A CLAP plug-in of our own for the installer's checks: one DLL exporting clap_entry, whose
   plug-in factory describes one plug-in. It makes no instance (a scan needs none), and it
   describes its plug-in only between init and deinit, as the format allows a plug-in to: a host
   that skips init finds nothing. TEST_PLUGIN_VERSION gives its version ("2.0.11" by default). */
#include "ClapAbi.h"

#include <stddef.h>
#include <string.h>

#ifndef TEST_PLUGIN_VERSION
#define TEST_PLUGIN_VERSION "2.0.11"
#endif

static const char* const features[] = { "audio-effect", "stereo", NULL };

static const ClapPluginDescriptor descriptor = {
    { 1, 0, 0 },
    "com.orvessa.tessel",
    "Tessel",
    "Orvessa",
    "https://orvessa.example/tessel",
    "",
    "",
    TEST_PLUGIN_VERSION,
    "A test plug-in for the installer's checks",
    features,
};

static int initialised;

static uint32_t getPluginCount (const ClapPluginFactory* factory)
{
    (void) factory;
    return initialised ? 1 : 0;
}

static const ClapPluginDescriptor* getPluginDescriptor (const ClapPluginFactory* factory, uint32_t index)
{
    (void) factory;
    return initialised && index == 0 ? &descriptor : NULL;
}

static const void* createPlugin (const ClapPluginFactory* factory, const void* host, const char* pluginId)
{
    (void) factory;
    (void) host;
    (void) pluginId;
    return NULL;
}

static const ClapPluginFactory factory = { getPluginCount, getPluginDescriptor, createPlugin };

static bool init (const char* pluginPath)
{
    /* The host names the file it loaded: this one, which a host finds by its extension. */
    size_t length = pluginPath != NULL ? strlen (pluginPath) : 0;
    initialised = length > 5 && strcmp (pluginPath + length - 5, ".clap") == 0;
    return initialised;
}

static void deinit (void)
{
    initialised = 0;
}

static const void* getFactory (const char* factoryId)
{
    return factoryId != NULL && strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : NULL;
}

__declspec(dllexport) const ClapPluginEntry clap_entry = { { 1, 0, 0 }, init, deinit, getFactory };
