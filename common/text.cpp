#include "common/text.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <unordered_map>

#include "common/codepage.h"

namespace common {
namespace {

// iconv descriptors are not safe to share between threads: each thread keeps
// its own, opened on first use.
enum class Conv { Utf8ToGbk, GbkToUtf8, Utf8ToGb18030, Gb18030ToUtf8, Count };

iconv_t descriptor(Conv which) {
    struct Table {
        std::array<iconv_t, static_cast<std::size_t>(Conv::Count)> cd;
        Table() {
            cd[0] = iconv_open("GBK", "UTF-8");
            cd[1] = iconv_open("UTF-8", "GBK");
            cd[2] = iconv_open("GB18030", "UTF-8");
            cd[3] = iconv_open("UTF-8", "GB18030");
        }
        ~Table() {
            for (iconv_t c : cd)
                if (c != reinterpret_cast<iconv_t>(-1)) iconv_close(c);
        }
    };
    thread_local Table table;
    return table.cd[static_cast<std::size_t>(which)];
}

// Converts as far as iconv gets; where it stops at a bad or unmappable
// sequence, on_error appends a replacement and returns how many input bytes it
// consumed (at least one), and the conversion goes on behind them.
template <class OnError>
void convert(Conv which, std::string_view in, std::string& out, OnError on_error) {
    iconv_t cd = descriptor(which);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        while (!in.empty()) in.remove_prefix(on_error(in, out));
        return;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = const_cast<char*>(in.data());
    std::size_t il = in.size();
    char buffer[4096];
    while (il > 0) {
        char* op = buffer;
        std::size_t ol = sizeof buffer;
        const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
        out.append(buffer, static_cast<std::size_t>(op - buffer));
        if (r != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        const std::size_t used = on_error(std::string_view(ip, il), out);
        ip += used;
        il -= used;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}

// One character through a descriptor; false when it has no mapping.
bool convert_one(Conv which, std::string_view in, std::string& out) {
    bool ok = true;
    std::string piece;
    convert(which, in, piece, [&](std::string_view rest, std::string&) {
        ok = false;
        return rest.size();
    });
    if (ok) out += piece;
    return ok;
}

// For UTF-8 input: the character at the front of rest that iconv stopped at.
// fallback_to_gb18030: write its GB18030 code when GBK lacks it.
std::size_t encode_unmappable(std::string_view rest, std::string& out, bool fallback_to_gb18030) {
    std::size_t pos = 0;
    const char32_t cp = next_code_point(rest, pos);
    if (cp == invalid_code_point) {
        out += '?';
        return 1;
    }
    if (!fallback_to_gb18030 || !convert_one(Conv::Utf8ToGb18030, rest.substr(0, pos), out)) out += '?';
    return pos;
}

bool looks_like_four_byte_code(std::string_view s) {
    if (s.size() < 4) return false;
    const auto b = [&](int i) { return static_cast<unsigned char>(s[i]); };
    return b(0) >= 0x81 && b(0) <= 0xFE && b(1) >= 0x30 && b(1) <= 0x39 && b(2) >= 0x81 && b(2) <= 0xFE &&
           b(3) >= 0x30 && b(3) <= 0x39;
}

// GBK bytes of one character (GB18030 when GBK lacks it); 1 for '?' when
// neither has it.
std::size_t gbk_length_of(char32_t cp) {
    if (cp < 0x80) return 1;
    if (cp >= 0x4E00 && cp <= 0x9FA5) return 2;  // the unified ideographs, all in GBK
    thread_local std::unordered_map<char32_t, unsigned char> cache;
    const auto found = cache.find(cp);
    if (found != cache.end()) return found->second;
    std::string utf8;
    append_utf8(utf8, cp);
    std::string bytes;
    if (!convert_one(Conv::Utf8ToGbk, utf8, bytes) && !convert_one(Conv::Utf8ToGb18030, utf8, bytes))
        bytes.assign(1, '?');
    cache.emplace(cp, static_cast<unsigned char>(bytes.size()));
    return bytes.size();
}

std::size_t char_length_at(std::string_view utf8, std::size_t& pos) {
    const char32_t cp = next_code_point(utf8, pos);
    return cp == invalid_code_point ? 1 : gbk_length_of(cp);
}

}  // namespace

std::string utf8_to_gbk(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    convert(Conv::Utf8ToGbk, utf8, out,
            [](std::string_view rest, std::string& o) { return encode_unmappable(rest, o, false); });
    return out;
}

std::string utf8_to_gbk_lossless(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    convert(Conv::Utf8ToGbk, utf8, out,
            [](std::string_view rest, std::string& o) { return encode_unmappable(rest, o, true); });
    return out;
}

std::string gbk_to_utf8(std::string_view gbk) {
    std::string out;
    out.reserve(gbk.size() * 3 / 2);
    convert(Conv::GbkToUtf8, gbk, out, [](std::string_view rest, std::string& o) -> std::size_t {
        if (looks_like_four_byte_code(rest) && convert_one(Conv::Gb18030ToUtf8, rest.substr(0, 4), o))
            return 4;
        o += "\xEF\xBF\xBD";  // U+FFFD
        return 1;
    });
    return out;
}

std::size_t text_byte_length(std::string_view utf8) {
    std::size_t length = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
            ++pos;
            ++length;
        } else {
            length += char_length_at(utf8, pos);
        }
    }
    return length;
}

std::string cut_to_byte_width(std::string_view utf8, std::size_t max_bytes) {
    std::size_t length = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        std::size_t next = pos;
        const std::size_t n = char_length_at(utf8, next);
        if (length + n > max_bytes) break;
        length += n;
        pos = next;
    }
    return std::string(utf8.substr(0, pos));
}

int find_substring_from(std::string_view text, std::string_view pattern, int start) {
    if (text.empty()) return -1;
    if (start < 1) start = 1;
    // Walk to the first character boundary at or after the start byte.
    std::size_t pos = 0;      // UTF-8 offset of a character boundary
    std::size_t gbk_pos = 0;  // its GBK byte offset
    while (pos < text.size() && gbk_pos < static_cast<std::size_t>(start - 1))
        gbk_pos += char_length_at(text, pos);
    if (gbk_pos < static_cast<std::size_t>(start - 1) || pos >= text.size()) return -1;
    for (;;) {
        const std::size_t found = text.find(pattern, pos);
        if (found == std::string_view::npos) return -1;
        while (pos < found) gbk_pos += char_length_at(text, pos);
        if (pos == found) return static_cast<int>(gbk_pos) + 1;
        // The match began inside a character: look again from the next boundary.
    }
}

int find_text_from(std::string_view text, std::string_view pattern, int start, bool ignore_case) {
    if (start <= 0) start = 1;
    if (text.empty() || pattern.empty()) return -1;
    if (!ignore_case) return find_substring_from(text, pattern, start);
    const auto fold = [](std::string_view s) {
        std::string copy(s);
        for (char& c : copy)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return copy;
    };
    return find_substring_from(fold(text), fold(pattern), start);
}

}  // namespace common
