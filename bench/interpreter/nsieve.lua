-- The sieve of Eratosthenes over a table of flags, filled from 2 up so that it grows by
-- doubling, for 2^n * 10000 numbers and for the two sizes below. Given n; returns the
-- primes found in the three.
local n = ...

local function countPrimes(limit)
    local flags = {}
    for i = 2, limit do
        flags[i] = true
    end
    local primes = 0
    for i = 2, limit do
        if flags[i] then
            for multiple = i + i, limit, i do
                flags[multiple] = false
            end
            primes = primes + 1
        end
    end
    return primes
end

local primes = 0
for k = n, n - 2, -1 do
    primes = primes + countPrimes(2 ^ k * 10000)
end
return primes
