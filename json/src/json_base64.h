// Inside the JSON document library: Base64 text (RFC 4648 alphabet, '='
// padding) for byte values carried in string nodes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tessaly_json
{

std::string encodeBase64(std::span<const uint8_t> bytes);
// The decoded bytes; empty for a text that is not acceptable Base64.
std::string decodeBase64(std::string_view text);

} // namespace tessaly_json
