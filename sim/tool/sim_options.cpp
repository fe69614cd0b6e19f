/*
 * Turns the command line into SimOptions with getopt_long, taking long options and -h. Each value
 * is checked as it comes: the timeout as seconds, the guard word's length, reply and nack texts
 * with their backslash escapes, latencies, and fault descriptions, which are appended to the
 * device configuration in order. The first refusal stops parsing with a message of this program's
 * own in error, and SimUsage holds the help text.
 */
#include "sim_options.h"

#include <getopt.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "qy_build_config.h"

namespace qysim {
namespace {

template <typename T>
bool Number(const std::string& text, T& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a base-10 number; empty text fails.
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "CMD=VALUE" with a known command.
bool CommandAssignment(const std::string& text, Command& command, std::string& value, std::string& error) {
  std::size_t equals = text.find('=');
  std::optional<Command> found = CommandFromName(text.substr(0, equals));
  if (equals == std::string::npos || !found) {
    error = "expected CMD=VALUE with CMD one of VER GFW ERF ADD FLA GCK UPD RDP INVALID: " + text;
    return false;
  }
  command = *found;
  value = text.substr(equals + 1);
  return true;
}

// Option identifiers: the short option's letter, or a number past every letter.
enum OptionId {
  kHelp = 'h',
  kKeepServing = 256,
  kVerbose,
  kFirmwareNumber,
  kNoFirmwareNumber,
  kSilentInvalid,
  kLink,
  kReport,
  kTimeout,
  kGuard,
  kNack,
  kReply,
  kLatency,
  kFault,
};

// The all-null last entry ends the table for getopt_long and for the loops over it.
const option kOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"keep-serving", no_argument, nullptr, kKeepServing},
    {"verbose", no_argument, nullptr, kVerbose},
    {"firmware-number", no_argument, nullptr, kFirmwareNumber},
    {"no-firmware-number", no_argument, nullptr, kNoFirmwareNumber},
    {"silent-invalid", no_argument, nullptr, kSilentInvalid},
    {"link", required_argument, nullptr, kLink},
    {"report", required_argument, nullptr, kReport},
    {"timeout", required_argument, nullptr, kTimeout},
    {"guard", required_argument, nullptr, kGuard},
    {"nack", required_argument, nullptr, kNack},
    {"reply", required_argument, nullptr, kReply},
    {"latency", required_argument, nullptr, kLatency},
    {"fault", required_argument, nullptr, kFault},
    {nullptr, 0, nullptr, 0},
};

// E.g. kTimeout gives "--timeout"; an id with no long option gives an empty string.
std::string OptionName(int id) {
  for (const option& o : kOptions)
    if (o.name && o.val == id) return std::string("--") + o.name;
  return "";
}

// Why getopt_long refused arg: an option that takes no value was given one, an
// abbreviation fits more than one option, or the option is unknown.
std::string Refusal(const std::string& arg) {
  // A nonzero optopt names what was refused: a known long option written with "--" was given a
  // value it does not take, anything else is an unknown short letter.
  if (optopt != 0) {
    const std::string name = OptionName(optopt);
    if (!name.empty() && arg.starts_with("--")) return name + " takes no value";
    return "unknown option -" + std::string(1, static_cast<char>(optopt));
  }
  // Otherwise the name as typed, before any '=', is tried as a prefix of every long option; e.g.
  // "--f" fits both --firmware-number and --fault and is called ambiguous.
  const std::string given = arg.substr(0, arg.find('='));
  std::string matches;
  for (const option& o : kOptions)
    if (o.name && given.size() > 2 && std::string_view(o.name).starts_with(given.substr(2)))
      matches += (matches.empty() ? "" : ", ") + std::string("--") + o.name;
  if (given.starts_with("--") && matches.find(',') != std::string::npos)
    return "ambiguous option " + given + " (" + matches + ")";
  return "unknown option " + given;
}

}  // namespace

bool ParseEscapedText(const std::string& text, std::string& bytes) {
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case 'r': bytes += '\r'; break;
      case 'n': bytes += '\n'; break;
      case 't': bytes += '\t'; break;
      case '\\': bytes += '\\'; break;
      case 'x': {
        // Two characters must follow the 'x'.
        if (text.size() - i < 3) return false;
        int high = HexValue(text[i + 1]);
        int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) return false;
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

bool ParseFaultText(const std::string& value, Fault& fault, std::string& error) {
  // fault starts from its defaults; error is primed with the quoted value and each failure appends
  // its reason.
  fault = Fault();
  error = "bad fault '" + value + "': ";
  std::size_t colon = value.find(':');
  std::optional<Command> command = CommandFromName(value.substr(0, colon));
  if (colon == std::string::npos || !command) {
    error += "expected CMD:KIND";
    return false;
  }
  fault.command = *command;

  std::string rest = value.substr(colon + 1);
  std::string text;
  // text= is cut off first so its commas are not read as parameters; e.g. "GCK:garbage,text=a,b"
  // keeps the text "a,b".
  if (std::size_t at = rest.find(",text="); at != std::string::npos) {
    text = rest.substr(at + 6);  // the text runs to the end, commas and all
    rest.resize(at);
  }
  std::size_t comma = rest.find(',');
  std::string kind = rest.substr(0, comma);
  std::string params = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
  // E.g. "nack@3" gives kind nack and occurrence 3; 0 is refused because occurrence 0 means every
  // one.
  if (std::size_t nth = kind.find('@'); nth != std::string::npos) {
    if (!Number(kind.substr(nth + 1), fault.occurrence) || fault.occurrence < 1) {
      error += "occurrence must be a number from 1";
      return false;
    }
    kind.resize(nth);
  }
  std::optional<FaultKind> found = FaultKindFromName(kind);
  if (!found) {
    error += "kind must be no-answer, late, split, nack, not-supported, wrong-checksum, garbage or hangup";
    return false;
  }
  fault.kind = *found;

  while (!params.empty()) {
    std::size_t next = params.find(',');
    std::string param = params.substr(0, next);
    params = next == std::string::npos ? std::string() : params.substr(next + 1);
    std::size_t equals = param.find('=');
    std::string key = param.substr(0, equals);
    std::string value = equals == std::string::npos ? std::string() : param.substr(equals + 1);
    // Each key fills a signed field that the model takes as given when it is 0 or more, so
    // negatives are refused; a repeated key overwrites.
    int64_t* target = key == "delay"   ? &fault.delayMs
                      : key == "split" ? &fault.splitAt
                      : key == "bytes" ? &fault.pageBytes
                                       : nullptr;
    if (!target || !Number(value, *target) || *target < 0) {
      error += "unknown parameter or bad number: " + param;
      return false;
    }
  }
  // An empty text leaves fault.text empty, which a garbage fault answers with line noise.
  if (!text.empty() && !ParseEscapedText(text, fault.text)) {
    error += "bad escape in text";
    return false;
  }
  return true;
}

bool ParseSimOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error) {
  // getopt_long expects argv[0], so a program name goes first; storage owns the strings argv
  // points into and outlives the loop.
  std::vector<std::string> storage = {"qy-device-sim"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  // getopt_long keeps its place in globals: 0 starts it afresh, so that a process may
  // parse more than one command line. The messages are ours, not getopt's.
  optind = 0;
  opterr = 0;
  for (;;) {
    // "+" stops at the first non-option, which is then reported as unexpected; the leading ':'
    // makes a missing value return ':' rather than '?'.
    const int id = getopt_long(argc, argv.data(), "+:h", kOptions, nullptr);
    if (id == -1) break;
    const std::string value = optarg ? optarg : "";
    switch (id) {
      case kHelp: options.help = true; break;
      case kKeepServing: options.keepServing = true; break;
      case kVerbose: options.verbose = true; break;
      case kFirmwareNumber: options.device.firmwareNumber = true; break;
      case kNoFirmwareNumber: options.device.firmwareNumber = false; break;
      case kSilentInvalid: options.device.answerInvalid = false; break;
      case kLink: options.link = value; break;
      case kReport: options.report = value; break;
      case kTimeout: {
        char* end = nullptr;
        double seconds = std::strtod(value.c_str(), &end);
        // !(seconds >= 0) also refuses NaN, and the upper bound keeps the milliseconds well inside
        // int64_t; e.g. "2.5" gives 2500 ms.
        if (value.empty() || *end != '\0' || !(seconds >= 0) || seconds > 1e7) {
          error = "--timeout needs a number of seconds: " + value;
          return false;
        }
        options.timeoutMs = static_cast<int64_t>(std::llround(seconds * 1000));
        break;
      }
      case kGuard:
        // The word must have exactly kGuardSize bytes, the length of UPD's argument.
        if (value.size() != kGuardSize) {
          error = "--guard needs a word of 9 characters";
          return false;
        }
        options.device.guardWord = value;
        break;
      case kNack:
        if (!ParseEscapedText(value, options.device.nack)) {
          error = "bad escape in --nack " + value;
          return false;
        }
        break;
      case kReply: {
        Command command;
        std::string text;
        if (!CommandAssignment(value, command, text, error)) return false;
        // Parsed straight into the command's slot, so a later --reply for the same command
        // replaces it.
        if (!ParseEscapedText(text, options.device.For(command).reply)) {
          error = "bad escape in --reply " + value;
          return false;
        }
        break;
      }
      case kLatency: {
        Command command;
        std::string text;
        if (!CommandAssignment(value, command, text, error)) return false;
        if (!Number(text, options.device.For(command).latencyMs)) {
          error = "--latency needs CMD=MILLISECONDS: " + value;
          return false;
        }
        break;
      }
      case kFault: {
        Fault fault;
        if (!ParseFaultText(value, fault, error)) return false;
        // Faults keep command-line order, which decides which one FaultFor picks first.
        options.device.faults.push_back(std::move(fault));
        break;
      }
      case ':':
        // optopt holds the id of the option that lacked its value.
        error = OptionName(optopt) + " needs a value";
        return false;
      default:
        // storage[optind - 1] is the argument getopt_long just refused.
        error = Refusal(storage[static_cast<std::size_t>(optind - 1)]);
        return false;
    }
  }
  // Anything left after the options, such as a bare word, is refused.
  if (optind < argc) {
    error = "unexpected argument " + storage[static_cast<std::size_t>(optind)];
    return false;
  }
  return true;
}

// The build's default guard word is spliced in between the two raw strings.
std::string SimUsage() {
  return std::string(R"(Usage: qy-device-sim [OPTIONS]

Plays a QY device on a pseudo-terminal. The first line of standard output is the path of
the terminal's slave side, for the updater to open. It serves until a "*UPD" with the
right guard word has committed (unless --keep-serving), until SIGINT or SIGTERM, until
--timeout, or until a hangup fault; then it writes the report and exits with 0.
Exit code 1: the terminal, the link or the report could not be made; 2: bad options.

Options:
  --link PATH            also make PATH a symbolic link to the slave (removed at the end)
  --report FILE          write the report to FILE at the end (see below)
  --timeout SECONDS      stop after this long (decimals allowed)
  --keep-serving         go on serving after a commit
  --verbose              trace every command and answer on standard error
  --firmware-number      "*GFW" answers carry 730418 (the default)
  --no-firmware-number   "*GFW" answers carry 730400 instead
  --guard WORD           the 9-character word "*UPD" must carry (default: )") +
         QY_COMMIT_GUARD + R"()
  --reply CMD=TEXT       the answer to CMD; empty TEXT: no answer
  --latency CMD=MS       milliseconds from CMD's last byte to its answer
  --nack TEXT            the negative answer (default NACK\r\n)
  --silent-invalid       say nothing to bytes not understood (default: INVALID's reply)
  --fault FAULT          arm a fault; may be given many times, the first that fits wins
  -h, --help             this text

CMD is VER, GFW, ERF, ADD, FLA, GCK, UPD, RDP (with or without '*'), or INVALID for
bytes that make no command. TEXT takes \r \n \t \\ and \xNN escapes and the
placeholders {fw} (firmware number), {crc} (checksum, four upper-case digits), {block}
(the "*RDP" block: 16 rows of 16 "%.2X" separated by spaces, each ending in CR LF) and
{hex} (the block as 512 digits). Defaults:
  VER "QY Bootloader V2.1\r\n" 10 ms   GFW "FW {fw}\r\n" 10 ms
  ERF "ACK\r\n" 300 ms                 ADD "ACK\r\n" 5 ms
  FLA "ACK\r\n" 20 ms                  GCK "{crc}\r\n" 10 ms
  UPD "" (no answer)                   RDP "{block}ACK\r\n" 40 ms
  INVALID "Invalid Command\r\n" 5 ms

FAULT: CMD:KIND[@N][,delay=MS][,split=BYTES][,bytes=N][,text=TEXT]
  @N                only the Nth CMD since start (counting from 1); without: every one
  no-answer         the command takes effect, nothing is answered
  late              the answer comes delay=MS after the command's last byte
                    (default: the updater's read delay for CMD + 150 ms)
  split             split=BYTES of the answer at the usual time (default half), the
                    rest delay=MS after the command (default as for late)
  nack              the answer is the negative one (--nack)
  not-supported     "Command Invalid\r\n" for GFW, "Invalid Command\r\n" for others
  wrong-checksum    GCK answers a checksum that differs; RDP a block whose first byte differs
  garbage           the answer is text=TEXT (default: a few bytes of line noise)
  hangup            the device goes dead and the terminal is closed: for FLA after
                    bytes=N bytes of the page (default 128), for others after the command
  text=TEXT must come last; it runs to the end of FAULT.
  Example: --fault ADD:nack@3 --fault FLA:hangup@2,bytes=100 --fault GCK:late,delay=700

Report (--report FILE), one fact a line, written whole when the program ends:
  qy-device-sim report 1       the first line
  command NAME [ARG]           each complete command in order of arrival (ARG escaped)
  page ADDR DATA               each "*FLA" page in order: ADDR 6 hex digits or "none",
                               DATA its 256 bytes as 512 upper-case hex digits
  invalid BYTES                each run of bytes not understood (escaped)
  crc XXXX                     each checksum answered to "*GCK"
  guard WORD ok|wrong          each "*UPD" word and whether it committed
  erases N / commits N         counts of "*ERF" and of committing "*UPD"
  data-crc XXXX                CRC-16/XMODEM of all page data since the last erase
  hangup 0|1                   whether a hangup fault struck
  end REASON                   the last line: commit, timeout, signal or hangup
  Escaped: bytes '!' to '~' as they are except '\', every other byte as \xNN.
)";
}

}  // namespace qysim
