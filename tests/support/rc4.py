"""RC4 for the fixture scripts that encrypt Office files (the cipher is its own inverse)."""


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 255
        s[i], s[j] = s[j], s[i]
    out = bytearray(data)
    a = b = 0
    for n in range(len(out)):
        a = (a + 1) & 255
        b = (b + s[a]) & 255
        s[a], s[b] = s[b], s[a]
        out[n] ^= s[(s[a] + s[b]) & 255]
    return bytes(out)
