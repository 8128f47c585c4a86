// SPDX-License-Identifier: GPL-3.0-or-later
// The mail reader and the tagline rule on any bytes, as grab gets them
// from whoever sent the message: nothing may crash or hang, the decoders
// never grow their input beyond what they can stand for, and every
// tagline found is one line that add can take. When there is a tagline,
// --all finds one too.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/collection/mail_message.h"
#include "engine/collection/mail_tagline.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "mail message: %s\n", what);
  std::abort();
}

void CheckTagline(const std::string& tagline) {
  if (tagline.empty()) Fail("an empty tagline");
  if (tagline.find_first_of("\r\n") != std::string::npos) {
    Fail("a tagline of more than one line");
  }
  const char first = tagline.front();
  const char last = tagline.back();
  if (first == ' ' || first == '\t' || last == ' ' || last == '\t') {
    Fail("a tagline with blanks at an end");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (nimbrel::DecodeQuotedPrintable(bytes).size() > size) {
    Fail("quoted-printable grew");
  }
  if (nimbrel::DecodeBase64(bytes).size() > size / 4 * 3 + 2) {
    Fail("base64 grew");
  }
  nimbrel::JoinFlowedLines(bytes, size % 2 == 0);
  const std::optional<std::string> text = nimbrel::MailPlainText(bytes);
  // The body alone, too, as the text of a message.
  for (std::string_view shown :
       {text ? std::string_view(*text) : bytes, bytes}) {
    const std::vector<std::string> one = nimbrel::MailTaglines(shown, false);
    const std::vector<std::string> all = nimbrel::MailTaglines(shown, true);
    if (one.size() > 1) Fail("more than one tagline without --all");
    for (const std::string& tagline : all) CheckTagline(tagline);
    // The one tagline is a marked line --all finds too, or the signature,
    // which --all gives when it finds no marked line.
    if (!one.empty() && all.empty()) Fail("--all found none");
  }
  return 0;
}
