// The device command protocol: the commands, their send modes and reply delays, and
// the rules by which a reply is judged. Every rule looks at the reply text alone and is
// case-sensitive.
#pragma once

#include <string>
#include <string_view>

#include "prgfileupdater.h"

namespace qy {

// Send modes of SendCommand: 1 paces command and argument byte by byte, 2 the command only.
constexpr int kModePaced = 1;
constexpr int kModeCommandOnly = 2;

// Delays in milliseconds before the single read of each reply.
constexpr int kVerDelay = 200;
constexpr int kGfwDelay = 200;
constexpr int kErfDelay = 2000;
constexpr int kAddDelay = 200;
constexpr int kFlaDelay = 500;
constexpr int kGckDelay = 500;
constexpr int kRdpDelay = 1000;
constexpr int kCommitPause = 2000;
constexpr int kPageDataPause = 10;  // between "*FLA" and the first page byte
constexpr int kPageStepPause = 5;   // after every step of the page walk

constexpr int kImageSize = PrgFileUpdater::kImageSize;
constexpr int kPageSize = PrgFileUpdater::kPageSize;

constexpr std::string_view kFirmwareNumber = "730418";

// "ACK" as the first three characters.
inline bool IsAck(std::string_view reply) { return reply.substr(0, 3) == "ACK"; }

// The device family word anywhere in the "*VER" reply.
inline bool HasFamilyWord(std::string_view reply) { return reply.find("QY") != std::string_view::npos; }

inline bool HasFirmwareNumber(std::string_view text)
{
	return text.find(kFirmwareNumber) != std::string_view::npos;
}

// "*GFW" not supported: the first 15 characters.
inline bool IsFirmwareQueryUnsupported(std::string_view reply)
{
	return reply.substr(0, 15) == "Command Invalid";
}

// "*GCK" not supported: the whole reply, unchanged.
inline bool IsChecksumQueryUnsupported(std::string_view reply)
{
	return reply == "Invalid Command\r\n";
}

// Removes every character of `chars` from `text`.
inline std::string StripChars(std::string_view text, std::string_view chars)
{
	std::string out;
	out.reserve(text.size());
	for (char c : text)
		if (chars.find(c) == std::string_view::npos)
			out += c;
	return out;
}

// "*GCK": the reply without its CRs and LFs equals the CRC text exactly.
inline bool ChecksumMatches(std::string_view reply, std::string_view crcText)
{
	return StripChars(reply, "\r\n") == crcText;
}

}  // namespace qy
