"""AES-128 encryption in ECB mode with PKCS#7 padding, in plain Python, so that the tests can
make and check the program's cipher texts with nothing but the standard library."""


def _xtime(a):
    a <<= 1
    return (a ^ 0x11B) if a & 0x100 else a


def _multiply(a, b):
    result = 0
    while b:
        if b & 1:
            result ^= a
        a, b = _xtime(a), b >> 1
    return result


def _make_sbox():
    inverse = [0] * 256
    for a in range(1, 256):
        for b in range(1, 256):
            if _multiply(a, b) == 1:
                inverse[a] = b
                break
    sbox = []
    for a in range(256):
        x = inverse[a]
        s = x
        for shift in range(1, 5):
            s ^= ((x << shift) | (x >> (8 - shift))) & 0xFF
        sbox.append(s ^ 0x63)
    return sbox


SBOX = _make_sbox()


def _round_keys(key):
    words = [list(key[i:i + 4]) for i in range(0, 16, 4)]
    rcon = 1
    for i in range(4, 44):
        word = list(words[i - 1])
        if i % 4 == 0:
            word = [SBOX[b] for b in word[1:] + word[:1]]
            word[0] ^= rcon
            rcon = _xtime(rcon)
        words.append([a ^ b for a, b in zip(words[i - 4], word)])
    return [sum(words[r * 4:r * 4 + 4], []) for r in range(11)]


def _encrypt_block(block, keys):
    state = [b ^ k for b, k in zip(block, keys[0])]
    for r in range(1, 11):
        state = [SBOX[b] for b in state]
        # Columns are 4 consecutive bytes; row i of column c moves to column c - i.
        state = [state[((c + i) % 4) * 4 + i] for c in range(4) for i in range(4)]
        if r < 10:
            mixed = []
            for c in range(4):
                a = state[c * 4:c * 4 + 4]
                for i in range(4):
                    mixed.append(_multiply(a[i], 2) ^ _multiply(a[(i + 1) % 4], 3)
                                 ^ a[(i + 2) % 4] ^ a[(i + 3) % 4])
            state = mixed
        state = [b ^ k for b, k in zip(state, keys[r])]
    return bytes(state)


def encrypt_ecb(key, data):
    """PKCS#7-padded AES-128-ECB of `data` under the 16-byte `key`."""
    if len(key) != 16:
        raise ValueError("AES-128 needs a 16-byte key")
    pad = 16 - len(data) % 16
    data = data + bytes([pad]) * pad
    keys = _round_keys(key)
    return b"".join(_encrypt_block(data[i:i + 16], keys) for i in range(0, len(data), 16))


# The published known-answer vector; a wrong table or round here fails at import.
if _encrypt_block(bytes.fromhex("00112233445566778899aabbccddeeff"),
                  _round_keys(bytes(range(16)))).hex() != "69c4e0d86a7b0430d8cdb78070b4c55a":
    raise ImportError("AES-128 self-test failed")
