// Any bytes from a keyboard, in either encoding: the decoder takes every
// byte, one key at a time, never stalls on bytes that will not grow, never
// changes its mind when more bytes arrive, and every key has a key poll text.
#include <cstdint>
#include <string>
#include <string_view>

#include "console/key_decode.h"
#include "fuzz/check.h"

namespace {

bool same_key(const Decoded& a, const Decoded& b)
{
    return a.status == b.status && a.consumed == b.consumed && a.key.name == b.key.name &&
           a.key.code == b.key.code;
}

void check_decoding(std::string_view bytes, KeyEncoding encoding)
{
    std::size_t taken = 0;
    while (taken < bytes.size()) {
        std::string_view rest = bytes.substr(taken);
        Decoded settled = decode_key(rest, false, encoding);
        check(settled.status == Decoded::decoded, "bytes that will not grow always give a key");
        check(settled.consumed >= 1 && settled.consumed <= rest.size(),
              "a key takes at least one of the bytes there are, and no more");
        check(!key_poll_text(settled.key).empty(), "every key has a key poll text");

        Decoded waiting = decode_key(rest, true, encoding);
        if (waiting.status == Decoded::decoded) {
            check(same_key(waiting, settled),
                  "a key decoded while more may come is the one decoded at the end");
            // The key's own bytes and then the start of another sequence.
            std::string longer(rest.substr(0, waiting.consumed));
            longer += '\x1b';
            check(same_key(decode_key(longer, true, encoding), waiting),
                  "a decoded key stays the same whatever bytes follow");
        } else {
            check(waiting.status == Decoded::need_more, "bytes there give a key or wait for more");
        }
        taken += settled.consumed;
    }
    check(taken == bytes.size(), "the decoder consumes every byte it is given");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // libFuzzer's bytes, read as characters.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_decoding(bytes, KeyEncoding::bytes);
    check_decoding(bytes, KeyEncoding::utf8);
    return 0;
}
