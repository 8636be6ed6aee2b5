// An independent SimConnect client (node-simconnect) against our simulator
// stand-in: open, subscribe, define, request the user aircraft, create and
// remove an AI aircraft, and a refused creation. Exits 0 when every answer
// matches, 1 with a reason otherwise.
'use strict';
const nsc = require('node-simconnect');
const { SimConnectConnection, Protocol, SimConnectDataType, SimConnectPeriod, SimObjectType, InitPosition } = nsc;

const port = Number(process.argv[2]);
const expectedTitle = process.argv[3];
const creatable = process.argv[4];
const fail = (why) => { console.error('FAIL: ' + why); process.exit(1); };
setTimeout(() => fail('time-out; steps done: ' + JSON.stringify(done)), 15000);

const done = {};
const step = (name) => { done[name] = true; console.log('ok ' + name); };
const EVT_SIM = 1, EVT_ADDED = 2, EVT_REMOVED = 3, EVT_FRAME = 4;
const DEF_USER = 10, DEF_TITLE = 11, DEF_GROUND = 12;
const REQ_USER = 20, REQ_TITLE = 21, REQ_SECOND = 22, REQ_CREATE = 23, REQ_BYTYPE = 24;

const h = new SimConnectConnection('conformance', Protocol.FSX_SP2);
let secondAnswers = 0, createdId = 0, refusedSendId = -1, frames = 0;

h.on('open', (recv) => {
  if (!/Prepar3D/.test(recv.applicationName) || !/v5/.test(recv.applicationName)) fail('open name ' + recv.applicationName);
  if (recv.applicationVersionMajor !== 5) fail('open version ' + recv.applicationVersionMajor);
  step('open');
  h.subscribeToSystemEvent(EVT_SIM, 'Sim');
  h.subscribeToSystemEvent(EVT_ADDED, 'ObjectAdded');
  h.subscribeToSystemEvent(EVT_REMOVED, 'ObjectRemoved');
  h.subscribeToSystemEvent(EVT_FRAME, 'Frame');
  h.addToDataDefinition(DEF_USER, 'Plane Latitude', 'degrees', SimConnectDataType.FLOAT64);
  h.addToDataDefinition(DEF_USER, 'Plane Longitude', 'radians', SimConnectDataType.FLOAT64);
  h.addToDataDefinition(DEF_USER, 'Plane Altitude', 'feet', SimConnectDataType.FLOAT64);
  h.addToDataDefinition(DEF_USER, 'SIM ON GROUND', 'Bool', SimConnectDataType.INT64);
  h.addToDataDefinition(DEF_USER, 'ATC ID', null, SimConnectDataType.STRING32);
  h.addToDataDefinition(DEF_TITLE, 'TITLE', null, SimConnectDataType.STRINGV);
  h.addToDataDefinition(DEF_GROUND, 'Plane Alt Above Ground', 'feet', SimConnectDataType.FLOAT64);
  h.addToDataDefinition(DEF_GROUND, 'ATC ID', null, SimConnectDataType.STRING32);
  h.requestDataOnSimObject(REQ_USER, DEF_USER, 0, SimConnectPeriod.ONCE);
  h.requestDataOnSimObject(REQ_TITLE, DEF_TITLE, 0, SimConnectPeriod.ONCE);
  h.requestDataOnSimObject(REQ_SECOND, DEF_USER, 0, SimConnectPeriod.SECOND);
  const pos = new InitPosition();
  pos.latitude = 47.46; pos.longitude = 8.55; pos.altitude = 1500; pos.heading = 90; pos.onGround = true; pos.airspeed = 0;
  refusedSendId = h.aICreateNonATCAircraft('No Such Livery', 'X1', pos, REQ_CREATE);
  h.aICreateNonATCAircraft(creatable, 'CONF1', pos, REQ_CREATE);
});

h.on('event', (e) => {
  if (e.clientEventId === EVT_SIM) { if (e.data !== 1) fail('Sim event data ' + e.data); step('sim-running'); }
});
h.on('eventFrame', (e) => { if (e.clientEventId === EVT_FRAME && ++frames === 5) step('frames'); });

h.on('simObjectData', (d) => {
  if (d.requestID === REQ_USER || d.requestID === REQ_SECOND) {
    const lat = d.data.readFloat64(), lonRad = d.data.readFloat64(), alt = d.data.readFloat64();
    const onGround = d.data.readInt64(), atc = d.data.readString32();
    if (Math.abs(lat - 47.4647) > 1e-6) fail('latitude ' + lat);
    if (Math.abs(lonRad - 8.5492 * Math.PI / 180) > 1e-9) fail('longitude in radians ' + lonRad);
    if (Math.abs(alt - 1416) > 1e-6) fail('altitude ' + alt);
    if (onGround !== 1) fail('on ground ' + onGround);
    if (atc !== 'D-STND') fail('atc id ' + atc);
    if (d.objectID === 0) fail('user object id 0');
    if (d.requestID === REQ_USER) step('user-once');
    else if (++secondAnswers === 2) step('user-every-second');
  } else if (d.requestID === REQ_TITLE) {
    const t = d.data.readStringV();
    if (t !== expectedTitle) fail('title ' + JSON.stringify(t));
    step('title');
  }
});

h.on('exception', (e) => {
  if (e.exception === 22 && e.sendId === refusedSendId) step('create-refused');
  else fail('unexpected exception ' + JSON.stringify({ exception: e.exception, sendId: e.sendId, index: e.index }));
});

h.on('assignedObjectID', (a) => {
  if (a.requestID !== REQ_CREATE) fail('assigned request id ' + a.requestID);
  createdId = a.objectID;
  step('assigned');
});

h.on('eventAddRemove', (e) => {
  if (e.clientEventId === EVT_ADDED) {
    if (e.data !== createdId && createdId !== 0) fail('added id ' + e.data);
    if (e.type !== SimObjectType.AIRCRAFT) fail('added type ' + e.type);
    step('object-added');
    h.requestDataOnSimObjectType(REQ_BYTYPE, DEF_GROUND, 10000, SimObjectType.AIRCRAFT);
  } else if (e.clientEventId === EVT_REMOVED) {
    if (e.data !== createdId) fail('removed id ' + e.data);
    step('object-removed');
  }
});

h.on('simObjectDataByType', (d) => {
  if (d.requestID !== REQ_BYTYPE) return;
  d.data.readFloat64();
  const atc = d.data.readString32();
  if (d.objectID !== createdId || atc !== 'CONF1' || d.entryNumber !== 1 || d.outOf !== 1) fail('by type ' + atc);
  step('by-type');
  h.aIRemoveObject(createdId, REQ_CREATE);
});

const wanted = ['open', 'sim-running', 'frames', 'user-once', 'user-every-second', 'title', 'create-refused',
  'assigned', 'object-added', 'by-type', 'object-removed'];
const check = setInterval(() => {
  if (wanted.every((w) => done[w])) { clearInterval(check); console.log('all conformance steps passed'); h.close(); process.exit(0); }
}, 50);

h.on('error', (e) => fail('socket error ' + e));
h.connect({ host: '127.0.0.1', port });
