#include "sim/encoder_state.h"

// The built-in profiles are the files of src/sim/profiles: the build embeds each byte for byte
// (builtinProfiles() is generated from them), so `kvxsim --dump-profile` prints a file exactly as
// it stands, ready to be copied and edited for --profile.

namespace kvx::sim {

std::optional<std::string_view> builtinProfile(std::string_view name) {
    for (const BuiltinProfile& profile : builtinProfiles()) {
        if (profile.name == name) {
            return profile.text;
        }
    }
    return std::nullopt;
}

std::string builtinProfileNames() {
    std::string names;
    for (const BuiltinProfile& profile : builtinProfiles()) {
        if (!names.empty()) {
            names += ", ";
        }
        names += '"';
        names += profile.name;
        names += '"';
    }
    return names;
}

}  // namespace kvx::sim
