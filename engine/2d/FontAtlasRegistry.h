#pragma once

#include <string>
#include <vector>

#include "engine/2d/TtfConfig.h"

namespace engine {

class EventDispatcher;
class FontAtlas;

// The process-wide table of font atlases: every label that asks for the
// same font file, size, outline and distance-field choice shares one atlas.
// Each successful atlasForTtf adds a user; dropFontAtlas removes one, and
// the table lets go of an atlas when its last user is gone. Main thread only.
class FontAtlasRegistry {
public:
    // Event names sent by purge() for each atlas that still has users, with
    // the atlas as user data: labels drop it, then ask for a fresh one.
    static const char* const kPurgeEvent;  // "__PURGE_FONTATLAS"
    static const char* const kResetEvent;  // "__RESET_FONTATLAS"

    // The shared atlas for the configuration (the caller becomes one of its
    // users and should hold its own reference), or null with a logged
    // reason when the font file cannot be found or opened.
    static FontAtlas* atlasForTtf(const TtfConfig& config);
    // Gives one use of the atlas back. False when the table does not hold
    // it (already purged, or never from here).
    static bool dropFontAtlas(FontAtlas* atlas);

    // The key of a configuration: "%.2f %d " (or "df %.2f %d " with a
    // distance field) of the size and outline, then the font's full path;
    // empty when the font file cannot be found.
    static std::string keyFor(const TtfConfig& config);
    static FontAtlas* find(const std::string& key);
    static int usersOf(const FontAtlas* atlas);
    static std::vector<std::string> keys();

    // Empties the table (the director's shut-down). Atlases that still have
    // users are announced first through dispatcher, when there is one.
    static void purge(EventDispatcher* dispatcher);
};

}  // namespace engine
