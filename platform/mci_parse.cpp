#include "platform/mci_parse.h"

#include <optional>
#include <vector>

#include "platform/mci.h"

namespace mci {
namespace {

struct TToken {
  std::string text;
  bool quoted = false;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Splits into elements; 0 or MCIERR_NO_CLOSING_QUOTE.
uint32_t Tokenize(const std::string& text, std::vector<TToken>& tokens) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    while (i < n && IsBlank(text[i])) ++i;
    if (i >= n) break;
    TToken t;
    if (text[i] == '"') {
      const size_t close = text.find('"', i + 1);
      if (close == std::string::npos) return MCIERR_NO_CLOSING_QUOTE;
      t.text = text.substr(i + 1, close - i - 1);
      t.quoted = true;
      i = close + 1;
      // A quoted element ends the word: "a"b is two elements in MCI too.
    } else {
      const size_t start = i;
      while (i < n && !IsBlank(text[i])) ++i;
      t.text = text.substr(start, i - start);
    }
    tokens.push_back(std::move(t));
  }
  return 0;
}

bool Is(const TToken& t, const char* keyword) { return !t.quoted && Lower(t.text) == keyword; }

std::optional<uint32_t> Number(const std::string& s) {
  if (s.empty() || s.size() > 10) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(v);
}

TParsed Fail(uint32_t code) {
  TParsed p;
  p.error = code;
  return p;
}

TParsed ParseOpen(const std::vector<TToken>& t) {
  if (t.size() < 2) return Fail(MCIERR_MISSING_PARAMETER);
  TParsed p;
  p.command.element = t[1].text;
  const bool isNew = Is(t[1], "new");
  std::string type;
  bool hasType = false, hasAlias = false;
  for (size_t i = 2; i < t.size(); ++i) {
    if (Is(t[i], "type") || Is(t[i], "alias")) {
      const bool isType = Is(t[i], "type");
      if ((isType && hasType) || (!isType && hasAlias)) return Fail(MCIERR_DUPLICATE_FLAGS);
      if (i + 1 >= t.size()) return Fail(MCIERR_MISSING_PARAMETER);
      const std::string& value = t[++i].text;
      if (isType) {
        hasType = true;
        type = Lower(value);
      } else {
        hasAlias = true;
        p.command.alias = Lower(value);
      }
    } else {
      return Fail(MCIERR_UNRECOGNIZED_KEYWORD);
    }
  }
  if (hasType && type != "waveaudio") return Fail(MCIERR_INVALID_DEVICE_NAME);
  if (isNew) {
    if (!hasType) return Fail(MCIERR_DEVICE_TYPE_REQUIRED);
    if (!hasAlias) return Fail(MCIERR_NEW_REQUIRES_ALIAS);
    p.command.verb = TVerb::OpenNew;
    p.command.element.clear();
  } else {
    if (p.command.element.empty()) return Fail(MCIERR_FILENAME_REQUIRED);
    p.command.verb = TVerb::Open;
    if (!hasAlias) p.command.alias = Lower(p.command.element);
  }
  if (hasAlias && p.command.alias.empty()) return Fail(MCIERR_MISSING_DEVICE_NAME);
  return p;
}

}  // namespace

TParsed ParseCommand(const std::string& text) {
  try {
    std::vector<TToken> t;
    if (const uint32_t e = Tokenize(text, t)) return Fail(e);
    if (t.empty()) return Fail(MCIERR_MISSING_COMMAND_STRING);
    if (t[0].quoted) return Fail(MCIERR_UNRECOGNIZED_COMMAND);
    const std::string verb = Lower(t[0].text);
    if (verb == "open") return ParseOpen(t);

    TParsed p;
    if (verb == "play")
      p.command.verb = TVerb::Play;
    else if (verb == "record")
      p.command.verb = TVerb::Record;
    else if (verb == "stop")
      p.command.verb = TVerb::Stop;
    else if (verb == "save")
      p.command.verb = TVerb::Save;
    else if (verb == "close")
      p.command.verb = TVerb::Close;
    else
      return Fail(MCIERR_UNRECOGNIZED_COMMAND);

    if (t.size() < 2 || t[1].text.empty()) return Fail(MCIERR_MISSING_DEVICE_NAME);
    p.command.alias = Lower(t[1].text);
    size_t i = 2;
    if (p.command.verb == TVerb::Save) {
      if (i >= t.size()) return Fail(MCIERR_MISSING_PARAMETER);
      p.command.element = t[i++].text;
      if (p.command.element.empty()) return Fail(MCIERR_FILENAME_REQUIRED);
    }
    for (; i < t.size(); ++i) {
      if (p.command.verb == TVerb::Play && Is(t[i], "notify")) {
        if (p.command.notify) return Fail(MCIERR_DUPLICATE_FLAGS);
        p.command.notify = true;
      } else if (p.command.verb == TVerb::Record && Is(t[i], "to")) {
        if (p.command.hasTo) return Fail(MCIERR_DUPLICATE_FLAGS);
        if (i + 1 >= t.size()) return Fail(MCIERR_MISSING_PARAMETER);
        const auto n = Number(t[++i].text);
        if (!n) return Fail(MCIERR_BAD_INTEGER);
        p.command.hasTo = true;
        p.command.to = *n;
      } else {
        return Fail(MCIERR_UNRECOGNIZED_KEYWORD);
      }
    }
    return p;
  } catch (...) {  // only an exhausted memory can get here
    return Fail(MCIERR_OUT_OF_MEMORY);
  }
}

}  // namespace mci
