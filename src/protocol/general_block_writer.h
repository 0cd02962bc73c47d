#pragma once

#include "link/encoder_link.h"
#include "link/settings.h"
#include "protocol/records.h"

namespace kvx {

// Uploads the general block (KVX) from a copy of `encoder` taken at the start and from the
// encoder options kept in varlon.ini, on the link's current transport. Every line is followed by
// the encoder's 200 ms pacing wait, except where two lines go out together.
void sendGeneralBlock(EncoderLink& link, const Settings& settings, EncoderSettings encoder);

}  // namespace kvx
