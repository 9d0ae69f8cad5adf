#pragma once

// The driver of the lifetime sweep, in Lua (see LifetimeSweepTest.cpp). Defined once in
// the run's state, it calls every function of a class table twice per argument list:
// plainly, and armed, with a finalizer that disposes a target object at the first
// allocation inside the call while the collector runs a whole cycle at every allocation.
//
// CLASSES[name] = {setup = function, spec = function} is filled by the test: setup makes
// O (the object), OTHER (another of its class) and whatever the arguments name; spec,
// called after each setup, returns the class's table of
//   arguments = {method = {{...}, ...}}  argument lists beyond the pool's (n = count when
//                                        a list ends in nil)
//   alone     = {method = reason}        called with its own lists only
//   failing   = {method = reason}        every call raises
//   skipped   = {method = reason}        not called at all
//   varying   = {method = reason}        results differ from call to call
//   base      = name                     whose arguments the inherited methods take
//   pool      = false                    no method takes the pool's lists
//   holder    = name                     the global that alone holds the owner of O: each
//                                        call is armed once more with it dropped instead
// SWEEP(name) returns a list of failures and a line of counts.
const char LIFETIME_SWEEP_DRIVER[] = R"lua(
jit.off()

-- Results land in this table's array part, which never grows: storing them allocates
-- nothing, so a finalizer that has not run by then runs in the final collection.
RES = {false, false, false, false, false, false, false, false, false}
M, TARGET, FIRED = false, false, false
CALLS = {}
for n = 0, 12 do
  local names = {}
  for i = 1, n do names[i] = 'A' .. i end
  CALLS[n] = assert(loadstring('local r = RES r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9] = pcall(M' ..
                               (n > 0 and ', ' .. table.concat(names, ', ') or '') .. ')'))
end
for i = 1, 12 do _G['A' .. i] = false end

local function className(v)
  if type(v) ~= 'userdata' then return nil end
  local mt = getmetatable(v)
  if type(mt) ~= 'table' then return nil end
  local name = rawget(mt, 'type')
  return type(name) == 'string' and name or nil
end

-- A live handle reads its object through the first of these getters its class has, so
-- that a handle left on freed memory shows in the text; a disposed one reads as such.
local PROBES = {'getName', 'getFilename', 'getWidth', 'getFrameCount', 'getBoundingBox', 'getPosition'}
local describe

local function describeHandle(v, depth)
  local name = className(v) or 'userdata'
  local class = debug.getregistry()[name]
  if type(class) ~= 'table' then return '<' .. name .. '>' end
  local ok, disposed = pcall(function() return v:isDisposed() end)
  if ok and disposed then return '<' .. name .. ' disposed>' end
  for _, probe in ipairs(PROBES) do
    local ok, getter = pcall(function() return v[probe] end)
    if ok and type(getter) == 'function' then
      local results = {pcall(getter, v)}
      return '<' .. name .. ' ' .. probe .. (results[1] and '=' .. describe(results[2], depth + 1) or ' raised') .. '>'
    end
  end
  return '<' .. name .. '>'
end

-- A value as text: handles by their class and a probe, addresses left out, tables by
-- sorted keys.
function describe(v, depth)
  local t = type(v)
  if t == 'string' then
    local text = v:gsub('0x%x+', '0x?')
    return string.format('%q', text)
  elseif t == 'number' then
    return v ~= v and 'nan' or string.format('%.6g', v)
  elseif t == 'userdata' then
    return describeHandle(v, depth)
  elseif t == 'table' then
    if depth > 4 then return '{...}' end
    local keys = {}
    for k in pairs(v) do keys[#keys + 1] = k end
    table.sort(keys, function(a, b) return describe(a, 5) < describe(b, 5) end)
    local parts = {}
    for _, k in ipairs(keys) do parts[#parts + 1] = describe(k, depth + 1) .. '=' .. describe(v[k], depth + 1) end
    return '{' .. table.concat(parts, ' ') .. '}'
  end
  return tostring(v == nil and 'nil' or (t == 'boolean' and tostring(v) or t))
end

local function outcome()
  if not RES[1] then return false, tostring(RES[2]) end
  local parts = {}
  for i = 2, 9 do parts[#parts + 1] = describe(RES[i], 0) end
  return true, table.concat(parts, ', ')
end

-- Whether an armed call's text is the plain call's, where a handle the armed call left
-- disposed stands for whatever handle of its class the plain call returned.
local function sameOutcome(armedText, plainText)
  if armedText == plainText then return true end
  local pattern = armedText:gsub('[%^%$%(%)%%%.%[%]%*%+%-%?]', '%%%0'):gsub('<(%w+) disposed>', '<%1[^<>]*>')
  return plainText:match('^' .. pattern .. '$') ~= nil
end

local function prepare(method, args)
  M = method
  for i = 1, 12 do _G['A' .. i] = args[i] end
  for i = 1, 9 do RES[i] = false end
  return args.n or #args
end

function DISPOSE()
  FIRED = true
  pcall(TARGET.dispose, TARGET)
end

-- The finalizer's object is made and dropped in a frame of its own, so that no slot of
-- the caller keeps it.
local function plantFinalizer()
  local p = newproxy(true)
  getmetatable(p).__gc = DISPOSE
end

-- Calls with n arguments while the finalizer waits to dispose target; returns whether
-- it ran before the call returned. With holder, the global of that name, the only
-- reference to what owns the target, is dropped instead, and the owner's own finalizer
-- disposes the target.
local function armedCall(n, target, holder)
  TARGET, FIRED = target, false
  collectgarbage('setpause', 0)
  collectgarbage('setstepmul', 10000000)
  collectgarbage('collect')
  if holder then
    _G[holder] = nil
  else
    plantFinalizer()
  end
  CALLS[n]()
  local inside = FIRED or (holder ~= nil and target:isDisposed())
  collectgarbage('setpause', 200)
  collectgarbage('setstepmul', 200)
  collectgarbage('collect')
  return inside
end

local POOL = function()
  return {{}, {O}, {O, 1}, {O, 2, 3}, {O, 1, 2, 3}, {O, 1, 1, 1, 1}, {O, 'a'}, {O, 'a', 'b'}, {O, 1, 'a'},
          {O, {}}, {O, VEC}, {O, VEC, VEC}, {O, OTHER}, {O, true}, {1}, {'a'}, {1, 2, 3}}
end

-- Runs the class's setup and returns its table of calls with the arguments of its base merged in.
local function fresh(entry)
  entry.setup()
  local spec = entry.spec()
  spec.arguments = spec.arguments or {}
  if spec.base then
    for method, lists in pairs(CLASSES[spec.base].spec().arguments or {}) do
      if spec.arguments[method] == nil then spec.arguments[method] = lists end
    end
  end
  return spec
end

-- The argument lists of a method, after a setup.
local function listsOf(spec, method)
  local lists = {}
  if spec.pool ~= false and not (spec.alone or {})[method] then
    for _, list in ipairs(POOL()) do lists[#lists + 1] = list end
  end
  for _, list in ipairs(spec.arguments[method] or {}) do lists[#lists + 1] = list end
  return lists
end

local function showList(list)
  local parts = {}
  for i = 1, list.n or #list do
    local v = list[i]
    parts[i] = rawequal(v, O) and 'O' or rawequal(v, OTHER) and 'OTHER' or describe(v, 3)
  end
  return '(' .. table.concat(parts, ', ') .. ')'
end

function SWEEP(name)
  local entry = CLASSES[name]
  local class = debug.getregistry()[name]
  local failures, counts = {}, {methods = 0, calls = 0, armed = 0, inside = 0}
  local function fail(text) failures[#failures + 1] = name .. text end
  local spec = fresh(entry)
  for _, field in ipairs({'alone', 'failing', 'skipped', 'varying'}) do
    for method in pairs(spec[field] or {}) do
      if type(rawget(class, method)) ~= 'function' then fail('.' .. method .. ' is listed as ' .. field .. ' but the class has no such function') end
    end
  end
  local methods = {}
  for key, value in pairs(class) do
    if type(value) == 'function' and not (spec.skipped or {})[key] then methods[#methods + 1] = key end
  end
  table.sort(methods)
  for _, method in ipairs(methods) do
    counts.methods = counts.methods + 1
    local succeeded = 0
    -- Each call has a setup of its own; the class's table of argument lists, read once, says how many there are.
    for i = 1, #listsOf(spec, method) do
      -- The plain call.
      local args = listsOf(fresh(entry), method)[i]
      local where = '.' .. method .. showList(args)
      sweep.at(name .. where)
      CALLS[prepare(rawget(class, method), args)]()
      local plainOk, plainText = outcome()
      if plainOk then succeeded = succeeded + 1 end
      counts.calls = counts.calls + 1
      -- The armed calls: the object, then each other object among the arguments, then
      -- the object with its owner dropped.
      local targets = {false}
      for j = 1, args.n or #args do
        if className(args[j]) and not rawequal(args[j], O) then targets[#targets + 1] = j end
      end
      if spec.holder then targets[#targets + 1] = 'holder' end
      for _, slot in ipairs(targets) do
        local spec = fresh(entry)
        args = listsOf(spec, method)[i]
        local target = type(slot) == 'number' and args[slot] or O
        local holder = slot == 'holder' and spec.holder or nil
        local varying = (spec.varying or {})[method]
        -- Nothing here may keep what the holder alone should hold.
        spec = nil
        local what = where .. (holder and ' dropping ' .. holder or slot and ' disposing argument ' .. slot or '')
        sweep.at(name .. what)
        local inside = armedCall(prepare(rawget(class, method), args), target, holder)
        counts.armed = counts.armed + 1
        if inside then counts.inside = counts.inside + 1 end
        local armedOk, armedText = outcome()
        if armedOk and not plainOk then
          fail(what .. ' raised "' .. plainText .. '" plainly but returned ' .. armedText .. ' armed')
        elseif armedOk and not sameOutcome(armedText, plainText) and not varying then
          fail(what .. ' returned ' .. plainText .. ' plainly but ' .. armedText .. ' armed')
        end
        if not target:isDisposed() then fail(what .. ': the disposed object does not read as disposed') end
        if sweep.waiting() ~= 0 then fail(what .. ': ' .. sweep.waiting() .. ' objects still wait for their release') end
      end
    end
    if succeeded == 0 and not (spec.failing or {})[method] then
      fail('.' .. method .. ': no call got past its checks (give it argument lists, or list it as failing)')
    elseif succeeded > 0 and (spec.failing or {})[method] then
      fail('.' .. method .. ' is listed as failing but ' .. succeeded .. ' calls succeeded')
    end
  end
  sweep.at('')
  return failures, string.format('%s: %d functions, %d argument lists, %d armed calls, %d with the finalizer run inside',
                                 name, counts.methods, counts.calls, counts.armed, counts.inside)
end
)lua";
