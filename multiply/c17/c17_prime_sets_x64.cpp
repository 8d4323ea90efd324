// The 24 prime sets of the 48-bit NTT: primes c*2^e + 1 below 2^48, a root of
// unity of order m*2^kmax for each, 1/(2m), and the Chinese-remainder data of the
// output stage (idempotents and the product P in base 2^48, lowest digit first).
// Every value here follows from the primes and their smallest primitive roots;
// the tests recompute them.
#include "multiply/c17/c17_prime_sets.h"

namespace kzp {

namespace {

// The low 40 bits of each prime are 1, so p - 1 = a*2^40: 0xf0 is 15*2^44, 0xe8 is 29*2^43, 0x58
// is 11*2^43 and 0x48 is 9*2^43. The smallest e is therefore 43, the kmax of set_f4m1.
const u64_t primes_f4m1[] = {
    0xf00000000001ull,
    0xe80000000001ull,
    0x580000000001ull,
    0x480000000001ull,
};
// Roots of order exactly 2^43 (m = 1, kmax = 43), in prime order. A set with another kmax needs
// another root for the same prime, so a root is shared only between sets of equal m and kmax.
const u64_t roots_f4m1[] = {
    0xa19f8ce31725ull,
    0x3e6b41437d93ull,
    0x00000002b3fbull,
    0x0000001dcd65ull,
};
// Since 2m divides p - 1, 1/(2m) mod p is 1 + (2m - 1)(p - 1)/(2m), which ends in ...0001. For m =
// 1 that is (p + 1)/2: 2*0x780000000001 = 0xf00000000002 = p + 1.
const u64_t inv_2m_f4m1[] = {
    0x780000000001ull,
    0x740000000001ull,
    0x2c0000000001ull,
    0x240000000001ull,
};
// f*f = 16 digits. Row i is entries 4i..4i+3, lowest digit first, so rows cross the source lines.
// Each row is 1 modulo its own prime, 0 modulo the other three, and below P.
const u64_t basis_f4m1[] = {
    0xd7099fc26835ull, 0x30c6bca1af91ull, 0xc8d6a1af289aull, 0x0f5609dd5a7dull, 0xd5b60b60b5c8ull, 0xcbec71c71c08ull,
    0x1f2204444416ull, 0x07c4c3fffffaull, 0x4cfe80bfa032ull, 0x841cd197346aull, 0x845f33a62cecull, 0x031ae06bca1bull,
    0xf641d41d41d4ull, 0xb1afffffffffull, 0xfecc26666666ull, 0x0fd891b6db6dull,
};
// Each prime is 1 + a*2^40, so P is 1 + (sum of a)*2^40 modulo 2^80. The sum 0xf0+0xe8+0x58+0x48 =
// 0x278 leaves 0x78 below 2^8, giving digit 0 = 0x780000000001.
const u64_t modulus_f4m1[] = {
    0x780000000001ull,
    0x194000000002ull,
    0xb59200000002ull,
    0x150720000000ull,
};

// p - 1 is 15*2^44, 99*2^41, 39*2^42 and 9*2^43. Every c is a multiple of 3, and the 2^41 of the
// second prime makes kmax 41.
const u64_t primes_f4m3[] = {
    0xf00000000001ull,
    0xc60000000001ull,
    0x9c0000000001ull,
    0x480000000001ull,
};
// Roots of order 3*2^41, the N that every p - 1 here is a multiple of.
const u64_t roots_f4m3[] = {
    0x2466b29e8837ull,
    0xc31ed55bc1b1ull,
    0x50b7320312caull,
    0x00000e8d4a51ull,
};
// 1/6 mod p: 6*0xc80000000001 = 5*0xf00000000001 + 1, the 1 + 5(p - 1)/6 form.
const u64_t inv_2m_f4m3[] = {
    0xc80000000001ull,
    0xa50000000001ull,
    0x820000000001ull,
    0x3c0000000001ull,
};
// Row i is entries 4i..4i+3. With residues r_i, the sum of r_i times row i, reduced modulo P, is
// the value with those residues.
const u64_t basis_f4m3[] = {
    0x5c6284d9efacull, 0x7a2bf112a8d4ull, 0x88cb9fb859a4ull, 0x04d2b432c092ull, 0x17b55d4b61a3ull, 0xdb878e8dce7eull,
    0x2e886402fc21ull, 0x0473ba0776a6ull, 0x2518a1367bf2ull, 0xeebf112a8aecull, 0xdc1305f88963ull, 0x01dae2d87174ull,
    0x00cf7ca432c1ull, 0x27256f34fdc4ull, 0x5cfcb64c20d8ull, 0x14aefaed5753ull,
};
// In 2^36 units the primes are 0xf00, 0xc60, 0x9c0 and 0x480 above 1. Their sum 0x29a0 keeps 0x9a0
// below 2^12, so digit 0 = 0x9a0000000001.
const u64_t modulus_f4m3[] = {
    0x9a0000000001ull,
    0x6b9800000002ull,
    0xf063c0000002ull,
    0x1fd04c000000ull,
};

// p - 1 is 495*2^39, 15*2^44, 205*2^40 and 375*2^39, all multiples of 5, so kmax = 39. f5m5 and
// f6m5 extend this list.
const u64_t primes_f4m5[] = {
    0xf78000000001ull,
    0xf00000000001ull,
    0xcd0000000001ull,
    0xbb8000000001ull,
};
// Order 5*2^39. f5m5 and f6m5 keep kmax 39, so they repeat these four roots at the same positions.
const u64_t roots_f4m5[] = {
    0x2cf82e0123edull,
    0xa0fa406fcc51ull,
    0xaa1bfc19b170ull,
    0x0acd5c52143dull,
};
// 1/10 mod p: 10*0xdec000000001 = 9*0xf78000000001 + 1.
const u64_t inv_2m_f4m5[] = {
    0xdec000000001ull,
    0xd80000000001ull,
    0xb88000000001ull,
    0xa8c000000001ull,
};
// Sixteen digits, row i at 4i. Rows depend on the whole prime list, so f5m5's rows differ for the
// same primes.
const u64_t basis_f4m5[] = {
    0x0502d2d2d5ecull, 0x40f879e1e98aull, 0xd4dd6169e828ull, 0x3d0a2bca5487ull, 0x0e0a72f04fadull, 0xd11e5f58c731ull,
    0xa5deafadaec2ull, 0x508acefaaf6aull, 0x4a7b8b37a169ull, 0x82530013ae98ull, 0x14182bcbd7f5ull, 0x4a01e203f492ull,
    0x82772f053901ull, 0x3ed0a6b1a0b3ull, 0x74851d9c9128ull, 0x38967d8f0780ull,
};
// In 2^36 units the primes sum to 0xf78+0xf00+0xcd0+0xbb8 = 0x3b00, whose low 12 bits give digit
// 0; the top digit, about 0.53*2^48, puts modulus_scale near 1.88.
const u64_t modulus_f4m5[] = {
    0x700000000001ull,
    0x699d40000003ull,
    0x81acad400004ull,
    0x8816ad2c0002ull,
};

// p - 1 is 49*2^42, 371*2^39, 189*2^39 and 21*2^41. The last prime, 0x2a0000000001, is just above
// 2^45. Every c is a multiple of 7, and kmax = 39.
const u64_t primes_f4m7[] = {
    0xc40000000001ull,
    0xb98000000001ull,
    0x5e8000000001ull,
    0x2a0000000001ull,
};
// Order 7*2^39, one root per prime in list order.
const u64_t roots_f4m7[] = {
    0x98f3a4fba63dull,
    0x6c74e022bde2ull,
    0x37fc140e9015ull,
    0x02dab8e89691ull,
};
// 1/14 mod p: 14*0xb60000000001 = 13*0xc40000000001 + 1.
const u64_t inv_2m_f4m7[] = {
    0xb60000000001ull,
    0xac4000000001ull,
    0x57c000000001ull,
    0x270000000001ull,
};
// Row 0 is entries 0..3 and row 3 is entries 12..15. Each row is 1 modulo its own prime and 0
// modulo the others.
const u64_t basis_f4m7[] = {
    0x73599d06273dull, 0xc8957781bd5bull, 0x7c236c315ac4ull, 0x0822460b4aa4ull, 0x3c29440ae2d8ull, 0xcd5598e023a2ull,
    0xa792c860e676ull, 0x082b10951148ull, 0x6490dfd031fdull, 0xdacf6a40eab2ull, 0xcc1a57b32a84ull, 0x0849e6c2c29dull,
    0xfdec3f1ec3f2ull, 0xca1ac55d3455ull, 0x38ae453a9443ull, 0x013683aee176ull,
};
// Top digit 0x0899eb060000 is about 0.034*2^48, so modulus_scale is near 29.8, the largest of the
// f = 4 sets.
const u64_t modulus_f4m7[] = {
    0x060000000001ull,
    0x68f1c0000002ull,
    0x62d4f0800001ull,
    0x0899eb060000ull,
};

// p - 1 is 15*2^44, 29*2^43, 49*2^42, 39*2^42 and 11*2^43, so kmax = 42. Three of these primes are
// also in f4m1.
const u64_t primes_f5m1[] = {
    0xf00000000001ull, 0xe80000000001ull, 0xc40000000001ull, 0x9c0000000001ull, 0x580000000001ull,
};
// Order 2^42, half f4m1's N. By the root definition, for a prime shared with f4m1 this root is the
// square mod p of that set's root.
const u64_t roots_f5m1[] = {
    0x57e0fa59fdc4ull, 0xaba671ccbf3cull, 0xa50fae05080aull, 0x69b464a9353aull, 0x00074e74f819ull,
};
// (p + 1)/2 for each prime, as in every m = 1 table.
const u64_t inv_2m_f5m1[] = {
    0x780000000001ull, 0x740000000001ull, 0x620000000001ull, 0x4e0000000001ull, 0x2c0000000001ull,
};
// 25 digits, five rows of five, with row i at entry 5i.
const u64_t basis_f5m1[] = {
    0xae3a71bd2af5ull, 0x0e496a9090c3ull, 0x3ea28cdc81b3ull, 0x77a1ea550d99ull, 0x14abf88a1b5eull,
    0x57aed341068full, 0xad386124b96cull, 0x6b6975efa9abull, 0x8e9f299d2dacull, 0x133297889b28ull,
    0xd1d8d922b12eull, 0x030a7f4d078cull, 0x96f1bb8ab503ull, 0x6e42aea9a2e2ull, 0x0772909b4285ull,
    0x444952f2b4fbull, 0xcdf888f4be75ull, 0x959c92778492ull, 0xeeee78c97e3cull, 0x01da55beb642ull,
    0x03f48eec6856ull, 0x5ddb2c08efd5ull, 0xddc7af319b15ull, 0xcc818c9aa3a1ull, 0x14982d1350b2ull,
};
// The a of p = 1 + a*2^40 sum to 0xf0+0xe8+0xc4+0x9c+0x58 = 0x390, whose low byte gives digit 0 =
// 0x900000000001.
const u64_t modulus_f5m1[] = {
    0x900000000001ull, 0xf53000000003ull, 0x5a3100000004ull, 0x17f9e4000003ull, 0x22e1d1c00001ull,
};

// p - 1 is 495*2^39, 15*2^44, 477*2^39, 99*2^41 and 375*2^39, so kmax = 39. This list is the
// prefix of f6m3 through f9m3.
const u64_t primes_f5m3[] = {
    0xf78000000001ull, 0xf00000000001ull, 0xee8000000001ull, 0xc60000000001ull, 0xbb8000000001ull,
};
// Order 3*2^39. f6m3 through f9m3 keep kmax 39 and repeat these roots at the same positions.
const u64_t roots_f5m3[] = {
    0xf13348b74f89ull, 0x08e63f5eecb2ull, 0x7609d6e2ab36ull, 0x9854466f3809ull, 0x72e0fbf8b62dull,
};
// 1/6 mod p for each prime, as 1 + 5(p - 1)/6. For 0xf78000000001 that is 1 + 3300*2^36 =
// 0xce4000000001.
const u64_t inv_2m_f5m3[] = {
    0xce4000000001ull, 0xc80000000001ull, 0xc6c000000001ull, 0xa50000000001ull, 0x9c4000000001ull,
};
// Five rows of five digits, row i from entry 5i. A row's top digit can be large, since a row is
// any value below P.
const u64_t basis_f5m3[] = {
    0x09180000491eull, 0x7a738000f6c6ull, 0x3cb243c33717ull, 0x07e8cfded999ull, 0x637eed82eb6full,
    0x34c687d429ccull, 0xa847db66c44aull, 0x6d90ab57d317ull, 0x679ee3a4ef68ull, 0x1dfd43f7c22aull,
    0x18f696985bdcull, 0x26dbe78d9142ull, 0x4cf86f54641full, 0x499b56d01fdfull, 0x7173c5da6035ull,
    0xc3c3eb1a188full, 0x3f081b6d9ea2ull, 0x494eceea52a6ull, 0x7856221b666bull, 0x4d78ef980cb4ull,
    0xebe6f67918afull, 0x04d0e19d1517ull, 0x35c206063f22ull, 0x2d42f871f0c7ull, 0x2ef599bab185ull,
};
// Top digit 0x7a74d58d4402 is about 0.48*2^48, so modulus_scale is near 2.09.
const u64_t modulus_f5m3[] = {
    0x578000000001ull, 0x847ac0000004ull, 0x7cc411200007ull, 0xca3eb6f5c006ull, 0x7a74d58d4402ull,
};

// f4m5's four primes plus 0x528000000001, where p - 1 = 165*2^39; kmax stays 39.
const u64_t primes_f5m5[] = {
    0xf78000000001ull, 0xf00000000001ull, 0xcd0000000001ull, 0xbb8000000001ull, 0x528000000001ull,
};
// The first four roots equal f4m5's, because N = 5*2^39 is unchanged.
const u64_t roots_f5m5[] = {
    0x2cf82e0123edull, 0xa0fa406fcc51ull, 0xaa1bfc19b170ull, 0x0acd5c52143dull, 0x32e75e19c1d1ull,
};
// 1/10 mod p, each 1 + 9(p - 1)/10. The first four entries match f4m5's.
const u64_t inv_2m_f5m5[] = {
    0xdec000000001ull, 0xd80000000001ull, 0xb88000000001ull, 0xa8c000000001ull, 0x4a4000000001ull,
};
// 25 digits, row i at 5i. None equals f4m5's rows, because P differs.
const u64_t basis_f5m5[] = {
    0xdc843c3c40e2ull, 0xd960d43c4937ull, 0x34b42f09d0e0ull, 0x04b5458670c5ull, 0x1d81aaab0e5dull,
    0xbcf172313c75ull, 0xec326cc7f520ull, 0x037294c74da2ull, 0x1e76b16d942aull, 0x18eedf2e9792ull,
    0x33e641cacf6bull, 0x776c53ad9cbfull, 0x43e06e4793c4ull, 0x3d2bb1949db7ull, 0x050186889cd0ull,
    0xb67966402eefull, 0xb209c48c4e15ull, 0x9da67f0c04b6ull, 0x5385a3c944c7ull, 0x0aa2f311016cull,
    0x012aa9878452ull, 0x1b6126c1d6daull, 0xc1be039b490cull, 0xf9e459b05899ull, 0x11a19a2a17d6ull,
};
// In 2^36 units the primes sum to 0xf78+0xf00+0xcd0+0xbb8+0x528 = 0x3c28. The low 12 bits give
// digit 0 = 0xc28000000001.
const u64_t modulus_f5m5[] = {
    0xc28000000001ull, 0x853540000003ull, 0xedb5da600005ull, 0x56e0d3012003ull, 0x2bdb4eceae01ull,
};

// p - 1 is 987*2^38, 847*2^38, 49*2^42, 371*2^39 and 595*2^38, so kmax = 38.
const u64_t primes_f5m7[] = {
    0xf6c000000001ull, 0xd3c000000001ull, 0xc40000000001ull, 0xb98000000001ull, 0x94c000000001ull,
};
// Order 7*2^38. The roots of 0xc40000000001 and 0xb98000000001 differ from f4m7's, whose N is
// 7*2^39.
const u64_t roots_f5m7[] = {
    0x0a8923748d0cull, 0x14244526f0f0ull, 0x68cfd3be47f6ull, 0x05e928b9f0e9ull, 0x037e7618df82ull,
};
// 1/14 mod p, each 1 + 13(p - 1)/14. For 0xf6c000000001 that is 1 + 3666*2^36 = 0xe52000000001.
const u64_t inv_2m_f5m7[] = {
    0xe52000000001ull, 0xc4a000000001ull, 0xb60000000001ull, 0xac4000000001ull, 0x8a2000000001ull,
};
// Five rows of five digits, row i starting at entry 5i.
const u64_t basis_f5m7[] = {
    0x172d735d2c97ull, 0x972cac600f3eull, 0x235934becf85ull, 0x9edeeee42d92ull, 0x1d1c5c044724ull,
    0x0eac2edc0561ull, 0x1baeea39cc54ull, 0x0bed15c9c3c4ull, 0x2a19d37483eaull, 0x3379dc24161full,
    0xa591e365facdull, 0x562504ee0c66ull, 0x4fd5e8c66de9ull, 0xbcf4e2d4dfc9ull, 0x1c22eb80a8a2ull,
    0x803f7c3c0091ull, 0xc466d28f44c7ull, 0x21d2abf1679eull, 0x8394c5b7a334ull, 0x30971201cd81ull,
    0x4a94fe24d2aeull, 0xfb09c1e8d34bull, 0xed08f30b973full, 0x17c635f2e993ull, 0x28109495c2d5ull,
};
// Top digit 0x41caee158769 is about 0.26*2^48, so modulus_scale is near 3.89.
const u64_t modulus_f5m7[] = {
    0xdcc000000001ull, 0xed7b10000003ull, 0x84a7f0c40005ull, 0xb5c2e0480a04ull, 0x41caee158769ull,
};

// f5m1's primes plus 0x480000000001 (9*2^43), placed last to keep the order decreasing; kmax stays
// 42.
const u64_t primes_f6m1[] = {
    0xf00000000001ull, 0xe80000000001ull, 0xc40000000001ull, 0x9c0000000001ull, 0x580000000001ull, 0x480000000001ull,
};
// The first five roots are as in f5m1. The sixth has order 2^42, unlike f4m1's root for the same
// prime.
const u64_t roots_f6m1[] = {
    0x57e0fa59fdc4ull, 0xaba671ccbf3cull, 0xa50fae05080aull, 0x69b464a9353aull, 0x00074e74f819ull, 0x03782dace9d9ull,
};
// (p + 1)/2 per prime: f5m1's table plus 0x240000000001.
const u64_t inv_2m_f6m1[] = {
    0x780000000001ull, 0x740000000001ull, 0x620000000001ull, 0x4e0000000001ull, 0x2c0000000001ull, 0x240000000001ull,
};
// 36 digits, six rows of six, with row i at entry 6i.
const u64_t basis_f6m1[] = {
    0x17c134c518cbull, 0x9659815cd00eull, 0x2fd35ae76125ull, 0x3689fec8f53dull, 0x534b3a2777fcull, 0x014c4d26a1daull,
    0xd65718b7e31cull, 0x9edfd89c2b22ull, 0x1bb755d2e33cull, 0x379aa4a2d89eull, 0xfb5b0d369401ull, 0x065b815935acull,
    0xd814b20d8bacull, 0x18dfb411b1edull, 0x729d91078e1full, 0xef94cd214821ull, 0x6285d8c68044ull, 0x0535acbc6069ull,
    0x0ed150e7501cull, 0x49ad01ac271bull, 0x031ca9d4a76bull, 0x6767d9f6e9fcull, 0x25f8f7ab6c6dull, 0x07f9b1359ceaull,
    0x15c112143dd6ull, 0x2543bf46d86dull, 0x1385cbaea7e1ull, 0xabd264533fd1ull, 0xb0bd0fc970efull, 0x026cdcbfe0d3ull,
    0x9d409d79ea7full, 0x240631025364ull, 0x68a8c8bade44ull, 0xab135528c044ull, 0xccfe26069666ull, 0x062a7fc84a52ull,
};
// The a sum becomes 0x390 + 0x48 = 0x3d8, whose low byte gives digit 0 = 0xd80000000001.
const u64_t modulus_f6m1[] = {
    0xd80000000001ull, 0xf5b000000003ull, 0xbf2680000005ull, 0x0957ac000004ull, 0x71a019e00002ull, 0x09cf82fe0000ull,
};

// f5m3's primes plus 0xb88000000001, where p - 1 = 369*2^39; kmax stays 39.
const u64_t primes_f6m3[] = {
    0xf78000000001ull, 0xf00000000001ull, 0xee8000000001ull, 0xc60000000001ull, 0xbb8000000001ull, 0xb88000000001ull,
};
// f5m3's roots plus one more of order 3*2^39.
const u64_t roots_f6m3[] = {
    0xf13348b74f89ull, 0x08e63f5eecb2ull, 0x7609d6e2ab36ull, 0x9854466f3809ull, 0x72e0fbf8b62dull, 0x8cf159c62383ull,
};
// 1/6 mod p, each 1 + 5(p - 1)/6. For 0xb88000000001 that is 0x99c000000001.
const u64_t inv_2m_f6m3[] = {
    0xce4000000001ull, 0xc80000000001ull, 0xc6c000000001ull, 0xa50000000001ull, 0x9c4000000001ull, 0x99c000000001ull,
};
// Six rows of six digits, row i at entry 6i.
const u64_t basis_f6m3[] = {
    0xe21524936861ull, 0x34ea184dbd01ull, 0x54210b863798ull, 0xd352dd12b809ull, 0x870a0cdbc7e6ull, 0x36c3e3a3fc56ull,
    0xa2ebced3bba9ull, 0x81fb35296619ull, 0xf400ffd06265ull, 0x439b1532cf4bull, 0x46eafe699307ull, 0x3024b2af0529ull,
    0xa16bc3cb95b3ull, 0x5e5e294d7ae3ull, 0xe2f4b4b8cf25ull, 0x0cadf91feccfull, 0x47b4391af6b1ull, 0x42f2b7631e9bull,
    0x953978296829ull, 0x0796fd6198c0ull, 0x98e91b2ec802ull, 0xbb74248bcb63ull, 0x52219322de12ull, 0x5373a4054a55ull,
    0xd0a32c9086a2ull, 0xbf7f8e77cef8ull, 0xf14ec74d4535ull, 0x50b601154ecbull, 0x076b9fda469dull, 0x29400cff5c18ull,
    0xb3b6a413577dull, 0xb9cffd61fa5bull, 0xe9ab7f7489cfull, 0xace2042eb1daull, 0x85a5aa480d4eull, 0x3a75d0e67789ull,
};
// In 2^36 units the six primes sum to 0x5100. Only 0x100 stays below 2^12, so digit 0 is
// 0x100000000001.
const u64_t modulus_f6m3[] = {
    0x100000000001ull, 0xa58a80000005ull, 0xe7be8880000aull, 0x772a054d500bull, 0x7d37086960e7ull, 0x584133e84f84ull,
};

// f5m5's primes plus 0x438000000001, where p - 1 = 135*2^39; kmax stays 39.
const u64_t primes_f6m5[] = {
    0xf78000000001ull, 0xf00000000001ull, 0xcd0000000001ull, 0xbb8000000001ull, 0x528000000001ull, 0x438000000001ull,
};
// f5m5's roots plus one more of order 5*2^39.
const u64_t roots_f6m5[] = {
    0x2cf82e0123edull, 0xa0fa406fcc51ull, 0xaa1bfc19b170ull, 0x0acd5c52143dull, 0x32e75e19c1d1ull, 0x31f6a3e3ab43ull,
};
// 1/10 mod p: 10*0x3cc000000001 = 9*0x438000000001 + 1.
const u64_t inv_2m_f6m5[] = {
    0xdec000000001ull, 0xd80000000001ull, 0xb88000000001ull, 0xa8c000000001ull, 0x4a4000000001ull, 0x3cc000000001ull,
};
// 36 digits, row i at 6i, for the six-prime P.
const u64_t basis_f6m5[] = {
    0xba55d2d2d936ull, 0xd94954e97cefull, 0xa387200f9a7bull, 0x9d9a1e568615ull, 0x1d24921ae60cull, 0x0206543a84fcull,
    0xad0d24710633ull, 0xa8548e74c921ull, 0x2b064ae435edull, 0x8772c7be4670ull, 0x66b1fef4d690ull, 0x039dbc21ae66ull,
    0x8dfa338b7668ull, 0x22cb501c7095ull, 0xfd901089f6caull, 0x16109ac10dd5ull, 0x55a20fb69081ull, 0x05c09d815b63ull,
    0x3785afc44956ull, 0xa1e376f37b5aull, 0x124da560752cull, 0xb5c4077e060cull, 0x052d973cba5full, 0x0ae300ec20edull,
    0xe4eaa46957c1ull, 0x36cb7383e44aull, 0xb39eedcaac89ull, 0x98822fd9f8f1ull, 0xd6560a158bb6ull, 0x0270f4428d4full,
    0x00328103091cull, 0x0be1e20de9c0ull, 0x94f61f97172aull, 0x96c71a1276b6ull, 0xddce813bdaa2ull, 0x09f856ca3fa1ull,
};
// Top digit 0x0b9053477ee1 is about 0.045*2^48, so modulus_scale is near 22.1.
const u64_t modulus_f6m5[] = {
    0x060000000001ull, 0x82fe00000004ull, 0x625564c00006ull, 0x600e46157005ull, 0x8643967179f2ull, 0x0b9053477ee1ull,
};

// f5m7's primes plus 0x5e8000000001 (189*2^39); kmax stays 38.
const u64_t primes_f6m7[] = {
    0xf6c000000001ull, 0xd3c000000001ull, 0xc40000000001ull, 0xb98000000001ull, 0x94c000000001ull, 0x5e8000000001ull,
};
// f5m7's roots plus one of order 7*2^38 for 0x5e8000000001, which is not f4m7's root for that
// prime.
const u64_t roots_f6m7[] = {
    0x0a8923748d0cull, 0x14244526f0f0ull, 0x68cfd3be47f6ull, 0x05e928b9f0e9ull, 0x037e7618df82ull, 0x3c0498c9e50aull,
};
// 1/14 mod p. The sixth entry, 0x57c000000001, also appears in f4m7, since 1/(2m) does not depend
// on N.
const u64_t inv_2m_f6m7[] = {
    0xe52000000001ull, 0xc4a000000001ull, 0xb60000000001ull, 0xac4000000001ull, 0x8a2000000001ull, 0x57c000000001ull,
};
// Six rows of six digits, row i from entry 6i.
const u64_t basis_f6m7[] = {
    0x946f2dba5118ull, 0x5994c8eb4dfbull, 0xf768d739673dull, 0x9c7fd5716536ull, 0x99c3aaa40686ull, 0x109412acbbc9ull,
    0x688fcb13152cull, 0x46e243d37693ull, 0x8f29905e5492ull, 0x67f7cb21d0ddull, 0x1f060d16ec83ull, 0x03815a727f53ull,
    0xc3c1707e4e3cull, 0x4b12ad21c0a5ull, 0xb4e3186357d4ull, 0x7559b1547d18ull, 0xb896aafd19f1ull, 0x0a01b00e7dccull,
    0x2a4db852ed75ull, 0x52e74d24d039ull, 0x1370615d0427ull, 0x0475f2e2231aull, 0xf7d3bb7fa30eull, 0x03de8c7dbc3bull,
    0x251a97d0522full, 0xcd29c32df401ull, 0x38df853a08d1ull, 0x94037338a993ull, 0x7d1f874b148full, 0x18198125645full,
    0xa19746910be0ull, 0x03cd05ccb69dull, 0x96b033f1df79ull, 0x0fe5e3f6ac39ull, 0x6fd6741d98bcull, 0x0ecd0fd7fdf1ull,
};
// In 2^36 units the primes sum to 0x43b4. The low 12 bits give digit 0 = 0x3b4000000001.
const u64_t modulus_f6m7[] = {
    0x3b4000000001ull, 0x5a77f0000004ull, 0xb4d1de2c0007ull, 0x60badea86406ull, 0xc7635de01f1cull, 0x184968e2f27cull,
};

// f6m1's primes plus 0xc60000000001. Its p - 1 = 99*2^41 lowers kmax to 41.
const u64_t primes_f7m1[] = {
    0xf00000000001ull, 0xe80000000001ull, 0xc60000000001ull, 0xc40000000001ull,
    0x9c0000000001ull, 0x580000000001ull, 0x480000000001ull,
};
// Order 2^41. With N changed, each root differs from f6m1's root for the same prime.
const u64_t roots_f7m1[] = {
    0x0217b56e56d1ull, 0xe7648bffc2a7ull, 0x5682a6ba77daull, 0x85315211e54dull,
    0x135cac001f99ull, 0x45ff027d2586ull, 0x30468ecdf3c5ull,
};
// (p + 1)/2 per prime; the fourth entry, 0x630000000001, is half of 0xc60000000002.
const u64_t inv_2m_f7m1[] = {
    0x780000000001ull, 0x740000000001ull, 0x630000000001ull, 0x620000000001ull,
    0x4e0000000001ull, 0x2c0000000001ull, 0x240000000001ull,
};
// 49 digits, seven rows of seven, with row i at 7i; the last row is entries 42..48.
const u64_t basis_f7m1[] = {
    0x145008f88dacull, 0xd28e8102994full, 0xfc89d32fcbc6ull, 0x180f8b6416b2ull, 0xaeceaafe44eaull, 0x28dd6f05e84dull,
    0x0166a7a83230ull, 0x2aaca8aa8625ull, 0x25f8b9e8cdceull, 0xb9fd03263f44ull, 0x742a19b19267ull, 0xffc037a8c9feull,
    0x88c263546d37ull, 0x0737ab9d3cebull, 0xb008c35aab3cull, 0x62e1aee4822eull, 0xe41539c16c62ull, 0x848c507cb3d4ull,
    0x6c3603d3cd8eull, 0x778c42dc00ffull, 0x009d4e28823bull, 0xee13d6d0885dull, 0x11dc695f2d36ull, 0xee8f966e5f7aull,
    0x905d3b79bcc4ull, 0x2a5d8fd43f83ull, 0x6371b83f95aaull, 0x0747fad1a85eull, 0x441b1ca4d677ull, 0x6350a8cca389ull,
    0x281fe740bb15ull, 0xa05bab888ea9ull, 0xf05e0771f52aull, 0x735621997124ull, 0x04302ec150a7ull, 0x5dcbf1896822ull,
    0x8f6d8a313301ull, 0x9298184d3d65ull, 0x2e231482eeafull, 0xf56f55a822f9ull, 0x296143a25b0full, 0x0188d7230e7dull,
    0x5affa6037a01ull, 0x6c3c79d31300ull, 0xcda239ec30b8ull, 0xafec67e8690eull, 0xe39de74ecbf2ull, 0xfbbed25207a1ull,
    0x0086dbcd6326ull,
};
// The a sum becomes 0x3d8 + 0xc6 = 0x49e, whose low byte gives digit 0 = 0x9e0000000001.
const u64_t modulus_f7m1[] = {
    0x9e0000000001ull, 0xeec000000004ull, 0x5b2ca0000008ull, 0xb52f73000009ull,
    0x04d9e8e80005ull, 0x61b157014002ull, 0x07967f507400ull,
};

// f6m3's primes plus 0x9c0000000001, where p - 1 = 39*2^42; kmax stays 39.
const u64_t primes_f7m3[] = {
    0xf78000000001ull, 0xf00000000001ull, 0xee8000000001ull, 0xc60000000001ull,
    0xbb8000000001ull, 0xb88000000001ull, 0x9c0000000001ull,
};
// f6m3's roots plus one more of order 3*2^39.
const u64_t roots_f7m3[] = {
    0xf13348b74f89ull, 0x08e63f5eecb2ull, 0x7609d6e2ab36ull, 0x9854466f3809ull,
    0x72e0fbf8b62dull, 0x8cf159c62383ull, 0x65be5c4bbf65ull,
};
// 1/6 mod p per prime. 0x820000000001 also appears in f4m3 for the same prime.
const u64_t inv_2m_f7m3[] = {
    0xce4000000001ull, 0xc80000000001ull, 0xc6c000000001ull, 0xa50000000001ull,
    0x9c4000000001ull, 0x99c000000001ull, 0x820000000001ull,
};
// Seven rows of seven digits; row i starts at entry 7i.
const u64_t basis_f7m3[] = {
    0x1f2434c5487full, 0x22415a4a3b9aull, 0x3328ba8f6135ull, 0x6b92feb047b9ull, 0x50ed81238047ull, 0xda8312e869ddull,
    0x2014e142b47cull, 0xaceae1386150ull, 0xcf700246ecb7ull, 0xa8d1fa992d26ull, 0x70a0308a16faull, 0xfcff576ef777ull,
    0xc94748e26d43ull, 0x3516e74fd427ull, 0x697d5b433c66ull, 0x6f0eb81b36ceull, 0xc036ad09e2d3ull, 0x120a9003ca03ull,
    0x73e7df723f21ull, 0x5a3bc07a6c84ull, 0x346cc75e1709ull, 0x765811e7c674ull, 0x5ad567b5561cull, 0x4dcf66445735ull,
    0xdfaf3c61fbf8ull, 0x1866ff8a3960ull, 0x2b0c8e8136e5ull, 0x10ef0794255eull, 0xccefd880d83cull, 0xfa94b4e86c14ull,
    0xf1cb75fd5f57ull, 0xf36eec7f4819ull, 0xfe3ff6e1f336ull, 0xf122c71da1bbull, 0x1fd1dd494c79ull, 0x20abd554ca91ull,
    0x43bb46bd50f1ull, 0xa305f1695dadull, 0xa8b94c5e3de6ull, 0xdb07d5c0435aull, 0xee65127daf39ull, 0x0f7fbc4da628ull,
    0x167fcf01b08full, 0xf34487f88dd4ull, 0x13a98a227accull, 0x77734d6f9599ull, 0x73cf0a60cfe8ull, 0x49a06fc04ec5ull,
    0x0d45bd6a8a25ull,
};
// Top digit 0x35c7bba19075 is about 0.21*2^48, so modulus_scale is near 4.76.
const u64_t modulus_f7m3[] = {
    0xac0000000001ull, 0xbb4a80000005ull, 0x649eee80000dull, 0xb862207b5012ull,
    0x89d4a3a47daeull, 0x148ebd088691ull, 0x35c7bba19075ull,
};

// p - 1 is 495*2^39, 15*2^44, 955*2^38, 885*2^38, 205*2^40, 375*2^39 and 685*2^38, so kmax = 38.
const u64_t primes_f7m5[] = {
    0xf78000000001ull, 0xf00000000001ull, 0xeec000000001ull, 0xdd4000000001ull,
    0xcd0000000001ull, 0xbb8000000001ull, 0xab4000000001ull,
};
// Order 5*2^38. f8m5 and f9m5 repeat these at the same positions.
const u64_t roots_f7m5[] = {
    0xed6ec50214a6ull, 0x6935f673d1aaull, 0x20f05a705b10ull, 0x8aa9ae19c1adull,
    0xc660738e4dc6ull, 0xaeef7f8208c7ull, 0xa5c876c44020ull,
};
// 1/10 mod p, each 1 + 9(p - 1)/10. Entries for primes shared with f4m5 match that table.
const u64_t inv_2m_f7m5[] = {
    0xdec000000001ull, 0xd80000000001ull, 0xd6e000000001ull, 0xc72000000001ull,
    0xb88000000001ull, 0xa8c000000001ull, 0x9a2000000001ull,
};
// 49 digits, row i at entries 7i..7i+6.
const u64_t basis_f7m5[] = {
    0xee1dac569621ull, 0x832c7b806f9dull, 0x7b19c79c0bc1ull, 0xa6ff1f543884ull, 0xf195c67bee75ull, 0x8afd3186e6c9ull,
    0x27d5f3435782ull, 0x4a491dfaa47dull, 0x5476361ee552ull, 0x7c4fdb3c3073ull, 0x0e5aee269648ull, 0xaca2b46c2429ull,
    0xc7c713aec704ull, 0x2c097879ee6bull, 0x072bf0bce2d0ull, 0xdbb2ea22e56bull, 0x0bc909ea87baull, 0x171c73e6ee6aull,
    0x24295f9906ddull, 0x3c018cd7434dull, 0x09948912dd20ull, 0x390dfaaa604dull, 0xdf51e11e8944ull, 0x1426aca07f0dull,
    0x9a42310b0e1cull, 0xebd3962c1787ull, 0x5d9231011171ull, 0x124238eec631ull, 0x206f4f25b8a7ull, 0xdc85959a3972ull,
    0xcd1c46548cf8ull, 0xba93b2ad8658ull, 0x7682602ba3d9ull, 0x09eedb58f616ull, 0x003ebfdac174ull, 0x120a6663f6f2ull,
    0x604646f3682eull, 0x706e3b7131b1ull, 0xc648f5d8c5acull, 0x7eec1a35bc1dull, 0x42394ec6a0b0ull, 0x155816fd6147ull,
    0x236594bdd2afull, 0xfbbc06919accull, 0x5382bccefe75ull, 0xf2abe26820d1ull, 0x9ca5c04e338dull, 0x492075ade70cull,
    0x0d73ed0d8d33ull,
};
// In 2^36 units the primes sum to 24180 = 0x5e74. The low 12 bits give digit 0 = 0xe74000000001.
const u64_t modulus_f7m5[] = {
    0xe74000000001ull, 0xe597b0000005ull, 0xd4334bfc000eull, 0x6d209ead9c14ull,
    0xa024d5ae6244ull, 0x40d0516dc030ull, 0x496078d24c97ull,
};

// f6m7's primes plus 0x40c000000001, where p - 1 = 259*2^38.
const u64_t primes_f7m7[] = {
    0xf6c000000001ull, 0xd3c000000001ull, 0xc40000000001ull, 0xb98000000001ull,
    0x94c000000001ull, 0x5e8000000001ull, 0x40c000000001ull,
};
// f6m7's roots plus one, all of order 7*2^38.
const u64_t roots_f7m7[] = {
    0x0a8923748d0cull, 0x14244526f0f0ull, 0x68cfd3be47f6ull, 0x05e928b9f0e9ull,
    0x037e7618df82ull, 0x3c0498c9e50aull, 0x33d3a2b53bbfull,
};
// 1/14 mod p, each 1 + 13(p - 1)/14. For 0x40c000000001 that is 0x3c2000000001.
const u64_t inv_2m_f7m7[] = {
    0xe52000000001ull, 0xc4a000000001ull, 0xb60000000001ull, 0xac4000000001ull,
    0x8a2000000001ull, 0x57c000000001ull, 0x3c2000000001ull,
};
// Seven rows of seven digits, row i from entry 7i.
const u64_t basis_f7m7[] = {
    0xdee0942672deull, 0xf0c561905be4ull, 0xb5f2c1f143d0ull, 0x1f151de2f632ull, 0xccc91365241eull, 0x95c321e4b9dfull,
    0x053662f31ec3ull, 0x071b523d0312ull, 0x9c1e6b83a27bull, 0x192512c736b4ull, 0xfcb7bfd815f5ull, 0xb0f38846c5d0ull,
    0xc0677b11e252ull, 0x03532151398aull, 0x259bbfe229bcull, 0xf931b1910b33ull, 0x33859c3f0557ull, 0xf5aaa0124b53ull,
    0x7d65397d45a4ull, 0x8f11bcbd1121ull, 0x002cff7454c9ull, 0xc996eea47f57ull, 0x56c0983d78c4ull, 0xa2e886cd9176ull,
    0x2e7e0b1fe941ull, 0x738601ff8b74ull, 0x48797e9d3e7bull, 0x0197ad58c289ull, 0x4fb5c22b9187ull, 0xefcbd6288fcaull,
    0x950755af009eull, 0x77d96740fc12ull, 0xc9defe8781b8ull, 0xb17f7576fa36ull, 0x01322961d816ull, 0x4fe085ccbc4eull,
    0x989fb69e08ebull, 0x3b52007fbe89ull, 0xdb83ea82a604ull, 0xd9d2da946962ull, 0xac0509731c6aull, 0x05632694b9b3ull,
    0xff3b231d932cull, 0xe01b7c56e4ffull, 0x3cfbce6c2f9cull, 0xa592001d2c46ull, 0x8c3634cefd17ull, 0xebed096924a0ull,
    0x018a32ce3313ull,
};
// Top digit 0x0624914766d5 is about 0.024*2^48, so modulus_scale is near 41.7.
const u64_t modulus_f7m7[] = {
    0x7c0000000001ull, 0x6c7460000004ull, 0x90f3b4200008ull, 0x12f6f39a0508ull,
    0x34daa1b13669ull, 0x27b7cae1625bull, 0x0624914766d5ull,
};

// p - 1 is 15*2^44, 29*2^43, 205*2^40, 99*2^41, 49*2^42, 39*2^42, 103*2^40 and 97*2^40, so kmax =
// 40.
const u64_t primes_f8m1[] = {
    0xf00000000001ull, 0xe80000000001ull, 0xcd0000000001ull, 0xc60000000001ull,
    0xc40000000001ull, 0x9c0000000001ull, 0x670000000001ull, 0x610000000001ull,
};
// Order 2^40. f9m1 keeps kmax 40 and repeats all eight at the same positions.
const u64_t roots_f8m1[] = {
    0x63db9749018cull, 0xc295368a710cull, 0xaa5e57d35fadull, 0x9cdcc2a7938dull,
    0x771c99d23fcdull, 0x1c0668e6417full, 0x3a917d19cbdeull, 0x412db6b7bd0bull,
};
// (p + 1)/2 per prime; 0x668000000001 is half of 0xcd0000000002.
const u64_t inv_2m_f8m1[] = {
    0x780000000001ull, 0x740000000001ull, 0x668000000001ull, 0x630000000001ull,
    0x620000000001ull, 0x4e0000000001ull, 0x338000000001ull, 0x308000000001ull,
};
// 64 digits, eight rows of eight, with row i at 8i.
const u64_t basis_f8m1[] = {
    0x91b51c803fa7ull, 0x8acec326a723ull, 0xe610eabb48f5ull, 0xf05f95ec7ed0ull, 0x6ee25d4d82e8ull, 0xda22ec7b573eull,
    0xedd664fd2820ull, 0x026c70580455ull, 0x1c37a1d93843ull, 0x31f3b080f9a1ull, 0x53992c3ec820ull, 0x0ad77c9ded0eull,
    0xefe6828e6786ull, 0x6758a243b532ull, 0x7ac8c735b6d6ull, 0x03c46684378dull, 0x978ea6a0b290ull, 0x6e22ef63145bull,
    0xa274a02950c0ull, 0x6f27935a1bccull, 0x5d48dd4f4145ull, 0x12fe2b05f4c1ull, 0x28463d69a8e2ull, 0x0298bea022d0ull,
    0x4374105d9ffbull, 0x0d0e32917908ull, 0x2f2d8f059dbeull, 0x61de5eedcffcull, 0xc7d11e078fc3ull, 0xfddd6001ac83ull,
    0x29f1dee15d64ull, 0x035000f7b50dull, 0x47501608fc5full, 0x9f8219f5358dull, 0x2e5862b8e9aeull, 0x29ecf7d23702ull,
    0x3328846dce03ull, 0x1372d9735bafull, 0xadc4f18d859dull, 0x05c89efac589ull, 0x7cdbf348f8f4ull, 0x23a804df4c03ull,
    0xa1e28581c8afull, 0xfed0ee10eadcull, 0xce1ccb6ec085ull, 0x7ca75eed42d4ull, 0xb3fd5f44409bull, 0x010914f3fa45ull,
    0x674f65cc3ac8ull, 0xc116a27c4002ull, 0xbef21d88fbefull, 0x0748e2622e5full, 0xd5be9149d2feull, 0x8cb44ab1a2feull,
    0x20b11d910f05ull, 0x00ae15505783ull, 0x04951b8a0574ull, 0x919aa9131055ull, 0x326c8b135246ull, 0xf00410665850ull,
    0xe6dc6092c32eull, 0x7123c457f3feull, 0x22294fd7f41aull, 0x092520a06069ull,
};
// The a of p = 1 + a*2^40 sum to 1427 = 0x593, whose low byte gives digit 0 = 0x930000000001.
const u64_t modulus_f8m1[] = {
    0x930000000001ull, 0x6f4500000005ull, 0x444c9d00000dull, 0x4ec29f2a0012ull,
    0x15ebb44ea00full, 0xa01875baf668ull, 0xca7c023d8f87ull, 0x0994d5712e7eull,
};

// f7m3's primes plus 0x918000000001, where p - 1 = 291*2^39.
const u64_t primes_f8m3[] = {
    0xf78000000001ull, 0xf00000000001ull, 0xee8000000001ull, 0xc60000000001ull,
    0xbb8000000001ull, 0xb88000000001ull, 0x9c0000000001ull, 0x918000000001ull,
};
// f7m3's roots plus one more, order 3*2^39.
const u64_t roots_f8m3[] = {
    0xf13348b74f89ull, 0x08e63f5eecb2ull, 0x7609d6e2ab36ull, 0x9854466f3809ull,
    0x72e0fbf8b62dull, 0x8cf159c62383ull, 0x65be5c4bbf65ull, 0x61d8b5134ea7ull,
};
// 1/6 mod p: 6*0x794000000001 = 5*0x918000000001 + 1.
const u64_t inv_2m_f8m3[] = {
    0xce4000000001ull, 0xc80000000001ull, 0xc6c000000001ull, 0xa50000000001ull,
    0x9c4000000001ull, 0x99c000000001ull, 0x820000000001ull, 0x794000000001ull,
};
// Eight rows of eight digits, row i from entry 8i.
const u64_t basis_f8m3[] = {
    0x4426e9754a42ull, 0xd1bc33208598ull, 0x3470a8459e9eull, 0x48a3794fa218ull, 0xcd2124a4d3acull, 0xd65c6ea73cffull,
    0xb02aa1524535ull, 0x06ef50b4b47full, 0x99f5072999adull, 0x26a6117b1867ull, 0x1171db8448c1ull, 0x892c1631b6c9ull,
    0x6f45dbfc4e81ull, 0x2a7bc8e3a305ull, 0xbf5121d00c9dull, 0x17bf4b983010ull, 0x020fee2c6d77ull, 0x9e50915dd91bull,
    0x50f883597865ull, 0xd0756449de2dull, 0xc413482688f2ull, 0xb617924488d6ull, 0x6e57abed7b75ull, 0x095d1f05ad13ull,
    0xf965bfdf26f7ull, 0x72967e6c6d83ull, 0xd2b93ee311dcull, 0xe304bda4f428ull, 0x7990cd1f188aull, 0x65e929e03f82ull,
    0x1f26fc4f18a5ull, 0x1ab0f5c59fa7ull, 0x83e598d17c2eull, 0x261b93b1cdf5ull, 0x7305b51511dcull, 0x26dbe250949aull,
    0xf0f0ab01c234ull, 0x9174ef63f267ull, 0xea6375c1ca8dull, 0x0681088a3e21ull, 0xc7e7fb1120c1ull, 0xb23c6cc589c9ull,
    0x14868e8b4c63ull, 0x09f5cda5b25cull, 0xd5f905d756eeull, 0xe2f018c64bbeull, 0x59387296874dull, 0x15afff3b69e4ull,
    0x36b40386d16eull, 0x996221dba445ull, 0x96d245f3ade2ull, 0xfeecf7f1a33aull, 0xecb5852d108cull, 0x84d6c4619836ull,
    0x43e0c3539cf0ull, 0x1002434e9d7dull, 0x99ecc9ec194bull, 0x572e89471f75ull, 0x42544965827full, 0xfd417acc2b00ull,
    0x30d7587d6169ull, 0x1b7f9fee9145ull, 0x7f64593ccf09ull, 0x0b541864d79cull,
};
// Top digit 0x1e910524539a is about 0.12*2^48, so modulus_scale is near 8.38.
const u64_t modulus_f8m3[] = {
    0x3d8000000001ull, 0xf48c80000006ull, 0x3291c6400010ull, 0x2c927509101aull,
    0x57a0691a93b1ull, 0xcc65180a8400ull, 0xc0f6dc11e8f0ull, 0x1e910524539aull,
};

// f7m5's primes plus 0x94c000000001, where p - 1 = 595*2^38.
const u64_t primes_f8m5[] = {
    0xf78000000001ull, 0xf00000000001ull, 0xeec000000001ull, 0xdd4000000001ull,
    0xcd0000000001ull, 0xbb8000000001ull, 0xab4000000001ull, 0x94c000000001ull,
};
// f7m5's roots plus one more of order 5*2^38.
const u64_t roots_f8m5[] = {
    0xed6ec50214a6ull, 0x6935f673d1aaull, 0x20f05a705b10ull, 0x8aa9ae19c1adull,
    0xc660738e4dc6ull, 0xaeef7f8208c7ull, 0xa5c876c44020ull, 0x4e499551a580ull,
};
// 1/10 mod p. The last entry is 1 + 9(p - 1)/10 for 0x94c000000001.
const u64_t inv_2m_f8m5[] = {
    0xdec000000001ull, 0xd80000000001ull, 0xd6e000000001ull, 0xc72000000001ull,
    0xb88000000001ull, 0xa8c000000001ull, 0x9a2000000001ull, 0x85e000000001ull,
};
// 64 digits, row i at entries 8i..8i+7.
const u64_t basis_f8m5[] = {
    0x97d75533bf8full, 0xadb57d9c0670ull, 0x8ef9d8746460ull, 0x69502c2534b6ull, 0xa604158a329aull, 0x25bef7c171caull,
    0x972a1f33699aull, 0x03810c8b75dcull, 0xb09639ced733ull, 0xdb39a8a751afull, 0x3f3f3a0c3512ull, 0xf6e4462aa2dbull,
    0x6fd6b6fcb1b6ull, 0x63b30f125aeaull, 0x317940eecb31ull, 0x245845b24145ull, 0x04dbacd8a0cbull, 0x8fcaf559aaafull,
    0x299a78848216ull, 0x3273459250faull, 0xf5e63f8e2d2eull, 0x621c0c4bb633ull, 0x7b41bc29e542ull, 0x008e17746afdull,
    0x30d5b1ed7555ull, 0x74049db94b2cull, 0x43aaec610de0ull, 0xd21c2163f5d4ull, 0x53ddf56fc5c0ull, 0x62dd455f8f07ull,
    0x9f328466571full, 0x240d5983cb84ull, 0x91299239d428ull, 0x42604616accfull, 0x718bc10ca99cull, 0xb612f466f238ull,
    0x2b094245dca6ull, 0x22306c68d920ull, 0x5a89a200452dull, 0x0be37e8d4587ull, 0x3984e72e05bbull, 0x533853bc37f6ull,
    0x1ad73858efa3ull, 0x678f19616b33ull, 0x3124b115eba2ull, 0x63b6a79b5d7cull, 0xcec51a3ef80dull, 0x065f0f2798ffull,
    0x637a7a4f6e33ull, 0x7183e2c96c1bull, 0x2a017d828683ull, 0xc9aedbf02fc4ull, 0x1899722c1fbdull, 0xdfa3673b6e6full,
    0x6bc1d218c423ull, 0x133a3cf582c5ull, 0xc7b81e800b0cull, 0x67472a0d6136ull, 0x826ea031b709ull, 0x4a33843e2fc8ull,
    0xd342369888d9ull, 0xd1a35605c461ull, 0x0cb45d5e037eull, 0x0df6dcbc4713ull,
};
// The 2^36-unit sum becomes 24180 + 0x94c = 0x67c0, whose low 12 bits give digit 0 =
// 0x7c0000000001.
const u64_t modulus_f8m5[] = {
    0x7c0000000001ull, 0x53b620000006ull, 0x7c1b2f800012ull, 0x876d6d14491dull,
    0xe28d89e1c2b5ull, 0x81ddb896d3c9ull, 0x2c498422d203ull, 0x2aa2ce343201ull,
};

// p - 1 is 987*2^38, 1701*2^37, 847*2^38, 49*2^42, 371*2^39, 1379*2^37, 1295*2^37 and 1281*2^37.
// So kmax = 37, the smallest here, shared only with f9m7.
const u64_t primes_f8m7[] = {
    0xf6c000000001ull, 0xd4a000000001ull, 0xd3c000000001ull, 0xc40000000001ull,
    0xb98000000001ull, 0xac6000000001ull, 0xa1e000000001ull, 0xa02000000001ull,
};
// Order 7*2^37. f9m7 repeats these eight at the same positions.
const u64_t roots_f8m7[] = {
    0x06863f1a6cc6ull, 0x6cf8e55bd241ull, 0x1b6352fed228ull, 0x73d5faad3241ull,
    0x6948ac56b01full, 0x9484da360739ull, 0x81e4174b0dbbull, 0x717763088f3dull,
};
// 1/14 mod p. Entries for primes also in f5m7 match that table.
const u64_t inv_2m_f8m7[] = {
    0xe52000000001ull, 0xc57000000001ull, 0xc4a000000001ull, 0xb60000000001ull,
    0xac4000000001ull, 0xa01000000001ull, 0x965000000001ull, 0x94b000000001ull,
};
// Eight rows of eight digits, row i starting at 8i.
const u64_t basis_f8m7[] = {
    0x5693bdf51b2full, 0x37fd9d902b52ull, 0x4de19d69eb24ull, 0xe1c322c46edbull, 0x69d0376e4ebdull, 0xc23bceb44750ull,
    0x93bf40577413ull, 0x169e021e2807ull, 0xe9e30ba3e93eull, 0x5a3603cc7ee0ull, 0x0e8e8910f2b3ull, 0x5a859216cbe3ull,
    0xf4c80d3f73fbull, 0x9a1b12c460b0ull, 0xb9eecc40b10aull, 0x0b25bd8c0494ull, 0x7c64610fcbe1ull, 0x1c205741a425ull,
    0x01e5fdb4126aull, 0xe9171de3421aull, 0x11d0358c430aull, 0x598337d2a192ull, 0xeb45585cdc1bull, 0x0556de4f0e2dull,
    0x0a7cadcae584ull, 0x6c3a1929c13cull, 0x3225d49d6911ull, 0x2269b581d804ull, 0xbe5dd9ed4618ull, 0xf53376f34cd9ull,
    0xacbf1acde5a7ull, 0x0e1e4b5ae9a5ull, 0x0e0195342e4bull, 0xd2fdc3050434ull, 0x14a267f31babull, 0x267c51d1df43ull,
    0x8273153e5b55ull, 0x49f99f7133ceull, 0x992f5d5f15f0ull, 0x0624e08ba8abull, 0x742e296c614full, 0xe14b372d9603ull,
    0x52a3ceaf1aeaull, 0x00b6ccaa3b20ull, 0x6fdf5d1bbf8eull, 0x47ff3456b518ull, 0x5589d6f39026ull, 0x175d48bf3f2dull,
    0x23cc386944acull, 0x5cd336b891afull, 0x100598de93b9ull, 0x67dc27de41aeull, 0x3aa3d6e3c73full, 0xfdcb7c5ab65full,
    0xde0f5890ce2eull, 0x005b028863f1ull, 0xbeac308275edull, 0x8bffdd4cc49cull, 0xab333922dc9cull, 0xbcdd8cd535b1ull,
    0x0a4c91cd94c2ull, 0xac0712bd35b8ull, 0x63d224ef9b22ull, 0x11186db86f87ull,
};
// Top digit 0x190ba0b7f7f0 is about 0.098*2^48, so modulus_scale is near 10.2.
const u64_t modulus_f8m7[] = {
    0x0b0000000001ull, 0xedea88000006ull, 0xecbec05c000full, 0x64ed96dbf9a7ull,
    0xd9824bccb0b0ull, 0x79b63cc79adaull, 0x85934c657d92ull, 0x190ba0b7f7f0ull,
};

// f8m1's primes plus 0x580000000001 (11*2^43); kmax stays 40.
const u64_t primes_f9m1[] = {
    0xf00000000001ull, 0xe80000000001ull, 0xcd0000000001ull, 0xc60000000001ull, 0xc40000000001ull,
    0x9c0000000001ull, 0x670000000001ull, 0x610000000001ull, 0x580000000001ull,
};
// f8m1's roots plus one of order 2^40 for 0x580000000001.
const u64_t roots_f9m1[] = {
    0x63db9749018cull, 0xc295368a710cull, 0xaa5e57d35fadull, 0x9cdcc2a7938dull, 0x771c99d23fcdull,
    0x1c0668e6417full, 0x3a917d19cbdeull, 0x412db6b7bd0bull, 0x470aca066c22ull,
};
// (p + 1)/2 per prime: f8m1's table plus 0x2c0000000001.
const u64_t inv_2m_f9m1[] = {
    0x780000000001ull, 0x740000000001ull, 0x668000000001ull, 0x630000000001ull, 0x620000000001ull,
    0x4e0000000001ull, 0x338000000001ull, 0x308000000001ull, 0x2c0000000001ull,
};
// 81 digits, nine rows of nine, with row i at 9i.
const u64_t basis_f9m1[] = {
    0xd0f58b513c15ull, 0xbceaecdd963cull, 0x570aabc29653ull, 0x3f0096432b9cull, 0x6d9984a3360bull, 0xda244c144b51ull,
    0x490ee17cb169ull, 0xb6ba9df43805ull, 0x00cb9edd6b32ull, 0xe3d9a1334c6cull, 0xb9fbb2e41801ull, 0xa0b6de33b03bull,
    0xfac763c86da6ull, 0xd1e63230ba85ull, 0xf03b6e619e02ull, 0xc23feb68ce44ull, 0xe9947a0f1ddcull, 0x0244f22f62c3ull,
    0x7c90eb10cfd7ull, 0xcdb292e0078eull, 0x9f844123dc45ull, 0x663c785da7d4ull, 0x13f5d0480733ull, 0x59ea158785beull,
    0xc50cf683a8deull, 0x2f38ddc9a22full, 0x0132b0678b9aull, 0xd46a83dbb990ull, 0x9827f85961a1ull, 0xcb7830edb863ull,
    0x933648498985ull, 0x7d3ad6fa8503ull, 0xae6a2d2a7f6cull, 0x5611b15ccb83ull, 0x32012febe961ull, 0x0012ce2d2009ull,
    0x94031e8215dbull, 0xcb9c12303e9bull, 0x3f9d25ccffabull, 0x9fc4b53a7ca6ull, 0xde2ffad85d74ull, 0x8cb246ab0c43ull,
    0xec7a5aa29202ull, 0x044e348497e8ull, 0x00eca7650978ull, 0xaa52f1e3a48aull, 0xacfe52177678ull, 0xdfac20d42f63ull,
    0x61dc2f89a10cull, 0x01351a516976ull, 0x017ef8d2b445ull, 0x97fb8ef9d24eull, 0x9c2d2dc2702eull, 0x006dd94db4e5ull,
    0x2643549c8291ull, 0x153c5eaf4028ull, 0x9684e8684e6aull, 0x33e936580ce2ull, 0xe892156a5ed9ull, 0x2574c7f88e76ull,
    0xc4c78d218d98ull, 0xb0ec1ec6e807ull, 0x0324626a768eull, 0x3b0e28cf9011ull, 0x572b6e0db3feull, 0x82ea28fd1718ull,
    0x4a2208ffbdf5ull, 0x8bc7e383fa6cull, 0x99fd9ff8e2dfull, 0xadc98c1d14f5ull, 0xd323fb4dc75dull, 0x00944059ad5cull,
    0x1b8dd6bd2115ull, 0x4ba3a4003f68ull, 0x0c2eaaf19063ull, 0x0fd000974d1cull, 0xe68c64e09348ull, 0x168cce8ad7e9ull,
    0x1f18c88081c3ull, 0xb779c08e6e90ull, 0x007849045c0full,
};
// The a sum becomes 0x593 + 0x58 = 0x5eb, whose low byte gives digit 0 = 0xeb0000000001.
const u64_t modulus_f9m1[] = {
    0xeb0000000001ull, 0x59cd00000005ull, 0xe28c5500000full, 0x963cf5220016ull, 0x58fe9b051015ull,
    0x67a17bb5fd6dull, 0x69846ab5d43bull, 0x9f2f763657d5ull, 0x034b295ee7fbull,
};

// f8m3's primes plus 0x5e8000000001, where p - 1 = 189*2^39.
const u64_t primes_f9m3[] = {
    0xf78000000001ull, 0xf00000000001ull, 0xee8000000001ull, 0xc60000000001ull, 0xbb8000000001ull,
    0xb88000000001ull, 0x9c0000000001ull, 0x918000000001ull, 0x5e8000000001ull,
};
// f8m3's roots plus one more of order 3*2^39.
const u64_t roots_f9m3[] = {
    0xf13348b74f89ull, 0x08e63f5eecb2ull, 0x7609d6e2ab36ull, 0x9854466f3809ull, 0x72e0fbf8b62dull,
    0x8cf159c62383ull, 0x65be5c4bbf65ull, 0x61d8b5134ea7ull, 0x274c3ee2df07ull,
};
// 1/6 mod p. 0x4ec000000001 is 1 + 5(p - 1)/6 for the new prime.
const u64_t inv_2m_f9m3[] = {
    0xce4000000001ull, 0xc80000000001ull, 0xc6c000000001ull, 0xa50000000001ull, 0x9c4000000001ull,
    0x99c000000001ull, 0x820000000001ull, 0x794000000001ull, 0x4ec000000001ull,
};
// Nine rows of nine digits from entry 9i.
const u64_t basis_f9m3[] = {
    0xa7fb2e5bda01ull, 0xca5b0f15479aull, 0x90faacda2c1aull, 0x4a7f71a4bc84ull, 0x6cf05b815f77ull, 0x832e4edcd789ull,
    0x670d88b3fe38ull, 0x2561f1a9bec7ull, 0x0028a0d4e111ull, 0xfe5cbf47421aull, 0x449c8ce82aebull, 0x39e2ab47a061ull,
    0x3fd8c2be27e5ull, 0x47a31842395aull, 0xff7ac61b865eull, 0xd11a0498e64eull, 0xd7e9499ad934ull, 0x06511fe2cafeull,
    0x12266279954dull, 0xe72e301d5131ull, 0x04061c585416ull, 0x11b1dfd75ef8ull, 0xcb1d09c53229ull, 0x5d9e18c60e21ull,
    0x5aff81c7d834ull, 0x72e169d9add5ull, 0x04aac621e690ull, 0x46699b94a395ull, 0x148991f572a8ull, 0x644a5141eba0ull,
    0x07f8dcad5d42ull, 0xf00366685bcbull, 0x2c6ee2846e92ull, 0x362052bf64cfull, 0x1a0958b887b7ull, 0x0a824fb346faull,
    0x4ff82ff8edfaull, 0x58cc95ee7294ull, 0xf35dc1d1bc3aull, 0x3290bf051a76ull, 0xdcaaa0c9aeb3ull, 0x5071936f5359ull,
    0xb962d9273423ull, 0x37d81bc1d4a2ull, 0x08d823bb1c6full, 0x9aeec2afe98bull, 0x4785bb72e3c2ull, 0x02fba6f3bf0bull,
    0x0fb1ff210b23ull, 0xe3411f5f15eaull, 0x5a9cb17cd9a5ull, 0x2963d7b6e082ull, 0xd07523d7bfc2ull, 0x0913dcc29825ull,
    0x99fa924fbbd2ull, 0xd353edde66ecull, 0x267d94d330d0ull, 0xa8a8dd99b310ull, 0x61c3ec430f2aull, 0x99aa52104cfcull,
    0x52c3441edcf9ull, 0xce87134d17c5ull, 0x0b231b920870ull, 0x0dd47c4ec0a1ull, 0xf94e60f1beadull, 0xb229bb3f6683ull,
    0xb5b9db61c635ull, 0x77ea4690b248ull, 0x7196c4c2bcb5ull, 0xdb1238ae6a53ull, 0x50db9aea267dull, 0x08f195a4c104ull,
    0x166213075712ull, 0x15dd81be4dd7ull, 0xbadf566be1a6ull, 0xccc73444e13eull, 0x6e2d00e8dbfaull, 0xc96d6d06e3d1ull,
    0x0099812b4283ull, 0xc6e2f49e005dull, 0x080baa221d87ull,
};
// In 2^36 units the primes sum to 27072 = 0x69c0. The low 12 bits give digit 0 = 0x9c0000000001.
const u64_t modulus_f9m3[] = {
    0x9c0000000001ull, 0x424040000006ull, 0x74d7a3800013ull, 0xd83d44b7b020ull, 0x3e94794e6c22ull,
    0xecbdced6d385ull, 0xa46a2d71caaaull, 0xbecc2560f017ull, 0x0b488865e8dcull,
};

// f8m5's primes plus 0x7e4000000001, where p - 1 = 505*2^38.
const u64_t primes_f9m5[] = {
    0xf78000000001ull, 0xf00000000001ull, 0xeec000000001ull, 0xdd4000000001ull, 0xcd0000000001ull,
    0xbb8000000001ull, 0xab4000000001ull, 0x94c000000001ull, 0x7e4000000001ull,
};
// f8m5's roots plus one more of order 5*2^38.
const u64_t roots_f9m5[] = {
    0xed6ec50214a6ull, 0x6935f673d1aaull, 0x20f05a705b10ull, 0x8aa9ae19c1adull, 0xc660738e4dc6ull,
    0xaeef7f8208c7ull, 0xa5c876c44020ull, 0x4e499551a580ull, 0x6bce1cf1cdbaull,
};
// 1/10 mod p: 10*0x71a000000001 = 9*0x7e4000000001 + 1.
const u64_t inv_2m_f9m5[] = {
    0xdec000000001ull, 0xd80000000001ull, 0xd6e000000001ull, 0xc72000000001ull, 0xb88000000001ull,
    0xa8c000000001ull, 0x9a2000000001ull, 0x85e000000001ull, 0x71a000000001ull,
};
// 81 digits, row i at entries 9i..9i+8.
const u64_t basis_f9m5[] = {
    0xfb9fcaf2de1cull, 0x9afcf91f508aull, 0xbde3330e45caull, 0x401a0e1c8f7eull, 0x7e8b5a52ce5eull, 0xe8e64dc77905ull,
    0x7c82a6c37b66ull, 0x7307c9932402ull, 0x03f603540611ull, 0x04eb60a65854ull, 0x889bf084bb02ull, 0x290f07df6a55ull,
    0x984de429f49aull, 0x52e54d977051ull, 0xfd5091cf0d54ull, 0x06c2118abf93ull, 0x9c1c4d033dd9ull, 0x0eb62568775dull,
    0x271c27b4fa38ull, 0x34c0b2067e8eull, 0x736e19f7a4c4ull, 0x7e4dcfdd2eb3ull, 0x5ec7e5e9ce35ull, 0x09d07b4f881eull,
    0xba0234589e44ull, 0xbb6b55f1f14aull, 0x0e5d6e6f5eebull, 0x45e0d7a5a8d5ull, 0x1fe8e64fb91eull, 0xe163691d9b3full,
    0x3a26164b1034ull, 0xca6bdacdcbc8ull, 0x9fc65c38686full, 0xba76be9bbca4ull, 0xe3f5e4d10596ull, 0x0381363159bdull,
    0xd0c3950850eaull, 0x7a2f30499dc9ull, 0x0265d1eba0dbull, 0x6fe2b469c9f2ull, 0x9a0803e16b33ull, 0x0dece7e719a2ull,
    0x6f0a45863a11ull, 0xf586517d1740ull, 0x0beccd982ea9ull, 0x613cb93e847bull, 0xc11c49df2ddbull, 0x608578438438ull,
    0x0c8b81e64792ull, 0x6c63c7849765ull, 0x54d8b09ccb67ull, 0xb0aff51821f6ull, 0xc2d558ff838cull, 0x069d6ac7a75dull,
    0x25676de72a7aull, 0xa9933e5554f8ull, 0xca4d6fdac1e1ull, 0x6ac568c56a3bull, 0xf0a43ce71ce3ull, 0x591a304b8905ull,
    0x907b82c79c76ull, 0x283be6a99bcdull, 0x0fa49b90dd67ull, 0x7eba1ef92c95ull, 0x1bff451ed6abull, 0x6580f929eebaull,
    0x7ac1b28ea56full, 0x880b16f13552ull, 0x907cbf948a80ull, 0x91baa9144b5full, 0x21180e368815ull, 0x0f2834a656b8ull,
    0x9f95f9e4fa15ull, 0x26b12068c5a0ull, 0xcef552b13a98ull, 0xa6980032e98full, 0x1134bcc0e559ull, 0x3d0dddada2d7ull,
    0xc9bb7c5b2a0cull, 0x896d5d61bef3ull, 0x13401d01f40eull,
};
// Top digit 0x1506ca313da9 is about 0.082*2^48, so modulus_scale is near 12.2.
const u64_t modulus_f9m5[] = {
    0xfa4000000001ull, 0x865d20000006ull, 0x85e3c0c80015ull, 0x51e1d5412926ull, 0xe89740ed03c4ull,
    0xd1d805d66a0full, 0x67151c6b33f5ull, 0x3eba0f9e5e13ull, 0x1506ca313da9ull,
};

// f8m7's primes plus 0x94c000000001 (595*2^38); kmax stays 37.
const u64_t primes_f9m7[] = {
    0xf6c000000001ull, 0xd4a000000001ull, 0xd3c000000001ull, 0xc40000000001ull, 0xb98000000001ull,
    0xac6000000001ull, 0xa1e000000001ull, 0xa02000000001ull, 0x94c000000001ull,
};
// f8m7's roots plus one of order 7*2^37, which is not f5m7's root for the same prime.
const u64_t roots_f9m7[] = {
    0x06863f1a6cc6ull, 0x6cf8e55bd241ull, 0x1b6352fed228ull, 0x73d5faad3241ull, 0x6948ac56b01full,
    0x9484da360739ull, 0x81e4174b0dbbull, 0x717763088f3dull, 0x93d980f3f4beull,
};
// 1/14 mod p. The last entry, 0x8a2000000001, equals f5m7's for the same prime.
const u64_t inv_2m_f9m7[] = {
    0xe52000000001ull, 0xc57000000001ull, 0xc4a000000001ull, 0xb60000000001ull, 0xac4000000001ull,
    0xa01000000001ull, 0x965000000001ull, 0x94b000000001ull, 0x8a2000000001ull,
};
// Nine rows of nine digits, row i from entry 9i.
const u64_t basis_f9m7[] = {
    0x6cd3fe492470ull, 0x460f6a4bff3eull, 0xebf6e1f53183ull, 0xf75324ba2383ull, 0x1d9092520be2ull, 0xbe4954cc272bull,
    0x6acddb61a7ceull, 0x08d551110d63ull, 0x075cb1493488ull, 0xcb6942cd751eull, 0x333b13248f23ull, 0x6e67518f549bull,
    0x68336d915e6aull, 0x69a5dde3dc1full, 0x4a9563bb2e71ull, 0x8b1b4fab3d56ull, 0x6321f5dc5b93ull, 0x0669154a6653ull,
    0x4834f0e6df09ull, 0x609aec7a54e8ull, 0x54e18a029580ull, 0x329f00533b51ull, 0x6036ce675729ull, 0x7f983a4b4e1aull,
    0x7961831f90b3ull, 0xd76cae6bb6d6ull, 0x01f04472c64aull, 0x94da8510c18aull, 0xe9e85d0ce9d4ull, 0x497a30619a56ull,
    0x022d42b2c5cfull, 0xf396c99d6ad4ull, 0x3f3ca00529bbull, 0x081c7217caeaull, 0x2d44f0bf6e20ull, 0x0714737cba34ull,
    0x6107fd508824ull, 0xe839c2285726ull, 0x7da97fd92fc9ull, 0x04bebf17c513ull, 0xc48cd90a8c5full, 0x2e737ad40cc6ull,
    0x90267fcb38b7ull, 0x6c5c07b5af83ull, 0x0000a07543aaull, 0x9f10cf6c1b4dull, 0x6c5fc84deef5ull, 0x02222544e3eeull,
    0x44ed0caedf0cull, 0xeba7ae1a5f03ull, 0x59f2a7743befull, 0x4ca97ad24210ull, 0x05d46f43df4dull, 0x065914af63c3ull,
    0x6b016267a44aull, 0x20ab6b7cbd7full, 0x58e4d88b4d56ull, 0x7515a639d952ull, 0x86600bd21ee8ull, 0xee2f6af9d13aull,
    0x8ae26408a83cull, 0x796e92eb2aabull, 0x0c3fe0fdd9c8ull, 0x49156fca05d8ull, 0x5999b6b2374eull, 0x97d63cd14ca8ull,
    0x990ec7334c17ull, 0x37662c32be81ull, 0x4a81e59870daull, 0x9c903365564eull, 0x43327ccfd1a4ull, 0x0b186de6fcc1ull,
    0xb583aa037851ull, 0x308eac62f811ull, 0x4fb273249ca1ull, 0xf2d2a6006e2cull, 0x179e9d6f9536ull, 0x0597c398d1d7ull,
    0x0b860e8a291full, 0xcb2970a2a98full, 0x05b983fefbf2ull,
};
// In 2^36 units the primes sum to 27132 = 0x69fc. The low 12 bits give digit 0 = 0x9fc000000001.
const u64_t modulus_f9m7[] = {
    0x9fc000000001ull, 0x70cec8000006ull, 0x2e3cc6e20013ull, 0xb7bd6d216eb1ull, 0x582759350200ull,
    0x2398b252ca85ull, 0x61cbf03678cdull, 0x1aa8f75bf0a7ull, 0x0e8d81a2e551ull,
};

// kmax 43 is the smallest e of the four primes. The scale, about 12.17, is near 2^48 over P's top
// digit.
const C17_PrimeSet set_f4m1 = {4,           1,          43,           primes_f4m1,         roots_f4m1,
                               inv_2m_f4m1, basis_f4m1, modulus_f4m1, 0x1.859433cff1c6ep+3};
// kmax 41 comes from the 99*2^41 prime; the scale is about 8.05.
const C17_PrimeSet set_f4m3 = {4,           3,          41,           primes_f4m3,         roots_f4m3,
                               inv_2m_f4m3, basis_f4m3, modulus_f4m3, 0x1.017fdc3aacf08p+3};
// The scale, about 1.88, is the smallest in the file, because P's top digit is above 2^47.
const C17_PrimeSet set_f4m5 = {4,           5,          39,           primes_f4m5,         roots_f4m5,
                               inv_2m_f4m5, basis_f4m5, modulus_f4m5, 0x1.e19196149bcbap+0};
// kmax 39 comes from the two 2^39 primes; the scale is about 29.8.
const C17_PrimeSet set_f4m7 = {4,           7,          39,           primes_f4m7,         roots_f4m7,
                               inv_2m_f4m7, basis_f4m7, modulus_f4m7, 0x1.dc35d46ed0080p+4};
// kmax 42 comes from 49*2^42 and 39*2^42; the scale is about 7.34.
const C17_PrimeSet set_f5m1 = {5,           1,          42,           primes_f5m1,         roots_f5m1,
                               inv_2m_f5m1, basis_f5m1, modulus_f5m1, 0x1.d5b2474f1aa96p+2};
// kmax 39; the scale is about 2.09.
const C17_PrimeSet set_f5m3 = {5,           3,          39,           primes_f5m3,         roots_f5m3,
                               inv_2m_f5m3, basis_f5m3, modulus_f5m3, 0x1.0b96d2c1c8c2ap+1};
// kmax 39, as in f4m5; the scale is about 5.84.
const C17_PrimeSet set_f5m5 = {5,           5,          39,           primes_f5m5,         roots_f5m5,
                               inv_2m_f5m5, basis_f5m5, modulus_f5m5, 0x1.75949fde56b56p+2};
// kmax 38 comes from the 2^38 primes; the scale is about 3.89.
const C17_PrimeSet set_f5m7 = {5,           7,          38,           primes_f5m7,         roots_f5m7,
                               inv_2m_f5m7, basis_f5m7, modulus_f5m7, 0x1.f20c9912329eap+1};
// kmax 42, as in f5m1; the scale is about 26.1.
const C17_PrimeSet set_f6m1 = {6,           1,          42,           primes_f6m1,         roots_f6m1,
                               inv_2m_f6m1, basis_f6m1, modulus_f6m1, 0x1.a182067f341f0p+4};
// kmax 39; the scale is about 2.90.
const C17_PrimeSet set_f6m3 = {6,           3,          39,           primes_f6m3,         roots_f6m3,
                               inv_2m_f6m3, basis_f6m3, modulus_f6m3, 0x1.7349fce341913p+1};
// kmax 39; the scale is about 22.1.
const C17_PrimeSet set_f6m5 = {6,           5,          39,           primes_f6m5,         roots_f6m5,
                               inv_2m_f6m5, basis_f6m5, modulus_f6m5, 0x1.6235b03b1b331p+4};
// kmax 38; the scale is about 10.5.
const C17_PrimeSet set_f6m7 = {6,           7,          38,           primes_f6m7,         roots_f6m7,
                               inv_2m_f6m7, basis_f6m7, modulus_f6m7, 0x1.514d9c7e1a242p+3};
// kmax 41 comes from 0xc60000000001; the scale is about 33.7.
const C17_PrimeSet set_f7m1 = {7,           1,          41,           primes_f7m1,         roots_f7m1,
                               inv_2m_f7m1, basis_f7m1, modulus_f7m1, 0x1.0de7736455680p+5};
// kmax 39; the scale is about 4.76.
const C17_PrimeSet set_f7m3 = {7,           3,          39,           primes_f7m3,         roots_f7m3,
                               inv_2m_f7m3, basis_f7m3, modulus_f7m3, 0x1.30a5bbce28a9bp+2};
// kmax 38; the scale is about 3.49.
const C17_PrimeSet set_f7m5 = {7,           5,          38,           primes_f7m5,         roots_f7m5,
                               inv_2m_f7m5, basis_f7m5, modulus_f7m5, 0x1.be924779f6095p+1};
// kmax 38; the scale is about 41.7.
const C17_PrimeSet set_f7m7 = {7,           7,          38,           primes_f7m7,         roots_f7m7,
                               inv_2m_f7m7, basis_f7m7, modulus_f7m7, 0x1.4d656c396dd57p+5};
// kmax 40 comes from the three odd-c primes; the scale is about 26.7.
const C17_PrimeSet set_f8m1 = {8,           1,          40,           primes_f8m1,         roots_f8m1,
                               inv_2m_f8m1, basis_f8m1, modulus_f8m1, 0x1.ab7ee9482b2a7p+4};
// kmax 39; the scale is about 8.38.
const C17_PrimeSet set_f8m3 = {8,           3,          39,           primes_f8m3,         roots_f8m3,
                               inv_2m_f8m3, basis_f8m3, modulus_f8m3, 0x1.0c01866d39c21p+3};
// kmax 38; the scale is about 6.00.
const C17_PrimeSet set_f8m5 = {8,           5,          38,           primes_f8m5,         roots_f8m5,
                               inv_2m_f8m5, basis_f8m5, modulus_f8m5, 0x1.8046cd35bf7bcp+2};
// kmax 37 comes from the four 2^37 primes; the scale is about 10.2.
const C17_PrimeSet set_f8m7 = {8,           7,          37,           primes_f8m7,         roots_f8m7,
                               inv_2m_f8m7, basis_f8m7, modulus_f8m7, 0x1.4715f2cab9032p+3};
// kmax 40; the scale, about 77.7, is the largest, since P's top digit is the smallest.
const C17_PrimeSet set_f9m1 = {9,           1,          40,           primes_f9m1,         roots_f9m1,
                               inv_2m_f9m1, basis_f9m1, modulus_f9m1, 0x1.36e7ef7a4decdp+6};
// kmax 39; the scale is about 22.7.
const C17_PrimeSet set_f9m3 = {9,           3,          39,           primes_f9m3,         roots_f9m3,
                               inv_2m_f9m3, basis_f9m3, modulus_f9m3, 0x1.6b036b954cdd2p+4};
// kmax 38; the scale is about 12.2.
const C17_PrimeSet set_f9m5 = {9,           5,          38,           primes_f9m5,         roots_f9m5,
                               inv_2m_f9m5, basis_f9m5, modulus_f9m5, 0x1.859a69a789db3p+3};
// kmax 37; the scale is about 17.6.
const C17_PrimeSet set_f9m7 = {9,           7,          37,           primes_f9m7,         roots_f9m7,
                               inv_2m_f9m7, basis_f9m7, modulus_f9m7, 0x1.19756a17db006p+4};

}  // namespace

// Entry (f - 4)*4 + (m - 1)/2, as c17_prime_set computes it: f4m1 at 0, f4m7 at 3, f9m7 at 23.
// Reordering breaks that lookup.
const C17_PrimeSet* const C17_prime_sets[24] = {
    &set_f4m1, &set_f4m3, &set_f4m5, &set_f4m7, &set_f5m1, &set_f5m3, &set_f5m5, &set_f5m7,
    &set_f6m1, &set_f6m3, &set_f6m5, &set_f6m7, &set_f7m1, &set_f7m3, &set_f7m5, &set_f7m7,
    &set_f8m1, &set_f8m3, &set_f8m5, &set_f8m7, &set_f9m1, &set_f9m3, &set_f9m5, &set_f9m7,
};

}  // namespace kzp
