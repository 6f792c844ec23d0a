/* The part of the CLAP 1.x ABI that a scan uses, written from the format's public description:
   the entry a plug-in DLL exports as clap_entry, the plug-in factory and a plug-in's descriptor.
   Calling conventions are the platform's C default (cdecl on 32-bit Windows). */
#pragma once

#include <stdbool.h>
#include <stdint.h>

typedef struct
{
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} ClapVersion;

typedef struct
{
    ClapVersion clapVersion;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manualUrl;
    const char* supportUrl;
    const char* version;
    const char* description;
    const char* const* features;
} ClapPluginDescriptor;

typedef struct ClapPluginFactory ClapPluginFactory;

/* A host and a plug-in instance stay opaque: a scan creates none. */
struct ClapPluginFactory
{
    uint32_t (*getPluginCount) (const ClapPluginFactory* factory);
    const ClapPluginDescriptor* (*getPluginDescriptor) (const ClapPluginFactory* factory, uint32_t index);
    const void* (*createPlugin) (const ClapPluginFactory* factory, const void* host, const char* pluginId);
};

typedef struct
{
    ClapVersion clapVersion;
    bool (*init) (const char* pluginPath);
    void (*deinit) (void);
    const void* (*getFactory) (const char* factoryId);
} ClapPluginEntry;

#define CLAP_PLUGIN_FACTORY_ID "clap.plugin-factory"
