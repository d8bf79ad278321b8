/*
 * Shares font atlases by key in one static table with a use count per entry. atlasForTtf resolves
 * the font file, builds the key and returns the stored atlas, or makes a font, has it build an
 * atlas and stores that. Calls that succeed there must be matched by dropFontAtlas, which erases
 * the entry at zero uses. purge empties the table in one step and tells listeners about atlases
 * still in use.
 */
#include "engine/2d/FontAtlasRegistry.h"

#include <cstdio>
#include <map>
#include <utility>

#include "engine/2d/EventDispatcher.h"
#include "engine/2d/FontAtlas.h"
#include "engine/2d/FontFreeType.h"
#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/platform/FileUtils.h"

namespace engine {

const char* const FontAtlasRegistry::kPurgeEvent = "__PURGE_FONTATLAS";
const char* const FontAtlasRegistry::kResetEvent = "__RESET_FONTATLAS";

namespace {

struct Entry {
    RefPtr<FontAtlas> atlas;
    int users = 0;
};

std::map<std::string, Entry>& table() {
    static std::map<std::string, Entry> entries;
    return entries;
}

bool useDistanceField(const TtfConfig& config) {
    // An outline of 1 or more turns the distance field off, in the key as well as in the font.
    return config.distanceFieldEnabled && config.outlineSize < 1;
}

std::string fullPathOf(const std::string& fontFile) {
    FileUtils* files = FileUtils::instance();
    return files == nullptr ? std::string() : files->resolvePath(fontFile);
}

std::string keyWithPath(const TtfConfig& config, const std::string& fullPath) {
    char prefix[96];
    // Size 24 with outline 2 gives "24.00 2 " before the path, so sizes equal to two decimals
    // share an atlas. The glyph presets are not in the key: the first request's presets are the
    // ones built.
    std::snprintf(prefix, sizeof prefix, useDistanceField(config) ? "df %.2f %d " : "%.2f %d ",
                  static_cast<double>(config.fontSize), config.outlineSize);
    return prefix + fullPath;
}

std::map<std::string, Entry>::iterator findEntry(const FontAtlas* atlas) {
    auto& entries = table();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->second.atlas.get() == atlas) return it;
    }
    return entries.end();
}

}  // namespace

std::string FontAtlasRegistry::keyFor(const TtfConfig& config) {
    const std::string fullPath = fullPathOf(config.fontFilePath);
    return fullPath.empty() ? std::string() : keyWithPath(config, fullPath);
}

FontAtlas* FontAtlasRegistry::atlasForTtf(const TtfConfig& config) {
    const std::string fullPath = fullPathOf(config.fontFilePath);
    if (fullPath.empty()) {
        log("font %s: not found in the search paths", config.fontFilePath.c_str());
        return nullptr;
    }
    const std::string key = keyWithPath(config, fullPath);
    auto& entries = table();
    auto it = entries.find(key);
    if (it != entries.end()) {
        ++it->second.users;
        return it->second.atlas.get();
    }
    FontFreeType* font =
        FontFreeType::create(fullPath, config.fontSize, config.glyphs, config.customGlyphs,
                             useDistanceField(config), static_cast<float>(config.outlineSize));
    if (font == nullptr) return nullptr;  // logged by the font
    FontAtlas* atlas = font->buildFontAtlas();
    if (atlas == nullptr) return nullptr;
    // Added only once the atlas exists, so a failed request leaves no entry behind.
    Entry& entry = entries[key];
    entry.atlas = atlas;
    entry.users = 1;
    return atlas;
}

bool FontAtlasRegistry::dropFontAtlas(FontAtlas* atlas) {
    if (atlas == nullptr) return false;
    auto it = findEntry(atlas);
    if (it == table().end()) return false;
    // Erasing drops the table's reference; the atlas lives on if the caller holds its own.
    if (--it->second.users <= 0) table().erase(it);
    return true;
}

// Looks without adding a user.
FontAtlas* FontAtlasRegistry::find(const std::string& key) {
    auto it = table().find(key);
    return it == table().end() ? nullptr : it->second.atlas.get();
}

int FontAtlasRegistry::usersOf(const FontAtlas* atlas) {
    auto it = findEntry(atlas);
    return it == table().end() ? 0 : it->second.users;
}

std::vector<std::string> FontAtlasRegistry::keys() {
    std::vector<std::string> result;
    for (const auto& entry : table()) result.push_back(entry.first);
    return result;
}

void FontAtlasRegistry::purge(EventDispatcher* dispatcher) {
    // Taken out first: a listener that asks for a fresh atlas must not find
    // the purged one, nor change the table being walked.
    std::map<std::string, Entry> purged = std::exchange(table(), {});
    if (dispatcher != nullptr) {
        for (auto& entry : purged) {
            if (entry.second.users <= 0) continue;
            // purged still holds a reference here, so listeners get a live atlas; their
            // dropFontAtlas on it returns false because the table no longer has it.
            dispatcher->dispatchCustomEvent(kPurgeEvent, entry.second.atlas.get());
            dispatcher->dispatchCustomEvent(kResetEvent, entry.second.atlas.get());
        }
    }
    purged.clear();
}

}  // namespace engine
