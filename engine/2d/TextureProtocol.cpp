/*
 * Gives the interface's virtual destructor its definition outside the header.
 */
#include "engine/2d/TextureProtocol.h"

namespace engine {

TextureProtocol::~TextureProtocol() = default;

}  // namespace engine
