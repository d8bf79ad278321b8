#pragma once

namespace engine {

// Where lines sit inside a label's box.
enum class TextHAlignment : int { LEFT = 0, CENTER = 1, RIGHT = 2 };
enum class TextVAlignment : int { TOP = 0, CENTER = 1, BOTTOM = 2 };

}  // namespace engine
