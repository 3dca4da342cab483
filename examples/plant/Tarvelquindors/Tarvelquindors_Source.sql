-- Template of the Tarvelquindors preset definitions (SQLite). scripts/make-demo-db builds
-- Tarvelquindors_Source.mdb from it. Field order: part comes before var_name; unit is the one
-- additional field.
BEGIN;
CREATE TABLE Source_DEFS (System TEXT(20), Var_Name TEXT(50), Part INTEGER);
INSERT INTO Source_DEFS VALUES ('VisiWin32', 'Cfg', 1);
INSERT INTO Source_DEFS VALUES ('VisiWinStudio', 'Config', 1);
INSERT INTO Source_DEFS VALUES ('VisiWin32', 'Prod', 2);
INSERT INTO Source_DEFS VALUES ('VisiWinStudio', 'Production', 2);
CREATE TABLE Source_PRESET_DEFS (ID INTEGER, machine_type TEXT(50), type INTEGER, part INTEGER,
  var_name TEXT(100), category_id INTEGER, isBitArray INTEGER, offset_or_bitno INTEGER,
  text TEXT(255), page_name TEXT(50), abs_min DOUBLE, abs_max DOUBLE, min DOUBLE, max DOUBLE,
  pass TEXT(20), unit TEXT(10));
INSERT INTO Source_PRESET_DEFS VALUES (1, '###machine', 1, 1, '###machine.###Var_Name.PressureSet', 1, 0, 2, 'Pressure setpoint of ###machine', 'Settings ###machine', 0, 250, 0, 225, '1111', 'bar');
INSERT INTO Source_PRESET_DEFS VALUES (2, '###machine', 2, 1, '###machine.###Var_Name.PressureLim', 2, 0, 4, 'Pressure upper limit of ###machine', 'Settings ###machine', 0, 250, 0, 225, '1111', 'bar');
INSERT INTO Source_PRESET_DEFS VALUES (3, '###machine', 1, 1, '###machine.###Var_Name.TemperatureSet', 1, 0, 6, 'Temperature setpoint of ###machine', 'Settings ###machine', -20, 180, -20, 162, '1111', 'degC');
INSERT INTO Source_PRESET_DEFS VALUES (4, '###machine', 2, 1, '###machine.###Var_Name.TemperatureLim', 2, 0, 8, 'Temperature upper limit of ###machine', 'Settings ###machine', -20, 180, -20, 162, '1111', 'degC');
INSERT INTO Source_PRESET_DEFS VALUES (5, '###machine', 1, 1, '###machine.###Var_Name.SpeedSet', 1, 0, 10, 'Speed setpoint of ###machine', 'Settings ###machine', 0, 1200, 0, 1080, '1111', 'mm/s');
INSERT INTO Source_PRESET_DEFS VALUES (6, '###machine', 2, 1, '###machine.###Var_Name.SpeedLim', 2, 0, 12, 'Speed upper limit of ###machine', 'Settings ###machine', 0, 1200, 0, 1080, '1111', 'mm/s');
INSERT INTO Source_PRESET_DEFS VALUES (7, '###machine', 1, 1, '###machine.###Var_Name.PositionSet', 1, 0, 14, 'Position setpoint of ###machine', 'Settings ###machine', 0, 3000, 0, 2700, '1111', 'mm');
INSERT INTO Source_PRESET_DEFS VALUES (8, '###machine', 2, 1, '###machine.###Var_Name.PositionLim', 2, 0, 16, 'Position upper limit of ###machine', 'Settings ###machine', 0, 3000, 0, 2700, '1111', 'mm');
INSERT INTO Source_PRESET_DEFS VALUES (9, '###machine', 1, 1, '###machine.###Var_Name.TorqueSet', 1, 0, 18, 'Torque setpoint of ###machine', 'Settings ###machine', 0, 450, 0, 405, '1111', 'Nm');
INSERT INTO Source_PRESET_DEFS VALUES (10, '###machine', 2, 1, '###machine.###Var_Name.TorqueLim', 2, 0, 20, 'Torque upper limit of ###machine', 'Settings ###machine', 0, 450, 0, 405, '1111', 'Nm');
INSERT INTO Source_PRESET_DEFS VALUES (11, '###machine', 1, 1, '###machine.###Var_Name.FlowSet', 1, 0, 22, 'Flow setpoint of ###machine', 'Settings ###machine', 0, 80, 0, 72, '1111', 'l/min');
INSERT INTO Source_PRESET_DEFS VALUES (12, '###machine', 2, 1, '###machine.###Var_Name.FlowLim', 2, 0, 24, 'Flow upper limit of ###machine', 'Settings ###machine', 0, 80, 0, 72, '1111', 'l/min');
INSERT INTO Source_PRESET_DEFS VALUES (13, '###machine', 1, 1, '###machine.###Var_Name.LevelSet', 1, 0, 26, 'Level setpoint of ###machine', 'Settings ###machine', 0, 100, 0, 90, '1111', '%');
INSERT INTO Source_PRESET_DEFS VALUES (14, '###machine', 2, 1, '###machine.###Var_Name.LevelLim', 2, 0, 28, 'Level upper limit of ###machine', 'Settings ###machine', 0, 100, 0, 90, '1111', '%');
INSERT INTO Source_PRESET_DEFS VALUES (15, '###machine', 1, 1, '###machine.###Var_Name.ForceSet', 1, 0, 30, 'Force setpoint of ###machine', 'Settings ###machine', 0, 630, 0, 567, '1111', 'kN');
INSERT INTO Source_PRESET_DEFS VALUES (16, '###machine', 2, 1, '###machine.###Var_Name.ForceLim', 2, 0, 32, 'Force upper limit of ###machine', 'Settings ###machine', 0, 630, 0, 567, '1111', 'kN');
INSERT INTO Source_PRESET_DEFS VALUES (17, '###machine', 3, 1, '###machine.###Var_Name.Options', 4, -1, 34, 'Option bits of ###MACHINE', 'Settings ###machine', 0, 65535, 0, 65535, NULL, NULL);
INSERT INTO Source_PRESET_DEFS VALUES (18, '###machine', 1, 2, '###machine.###Var_Name.PressureSet', 1, 0, 36, 'Pressure setpoint of ###machine', 'Production ###machine', 0, 250, 0, 225, '2222', 'bar');
INSERT INTO Source_PRESET_DEFS VALUES (19, '###machine', 2, 2, '###machine.###Var_Name.PressureLim', 2, 0, 38, 'Pressure upper limit of ###machine', 'Production ###machine', 0, 250, 0, 225, '2222', 'bar');
INSERT INTO Source_PRESET_DEFS VALUES (20, '###machine', 1, 2, '###machine.###Var_Name.TemperatureSet', 1, 0, 40, 'Temperature setpoint of ###machine', 'Production ###machine', -20, 180, -20, 162, '2222', 'degC');
INSERT INTO Source_PRESET_DEFS VALUES (21, '###machine', 2, 2, '###machine.###Var_Name.TemperatureLim', 2, 0, 42, 'Temperature upper limit of ###machine', 'Production ###machine', -20, 180, -20, 162, '2222', 'degC');
INSERT INTO Source_PRESET_DEFS VALUES (22, '###machine', 1, 2, '###machine.###Var_Name.SpeedSet', 1, 0, 44, 'Speed setpoint of ###machine', 'Production ###machine', 0, 1200, 0, 1080, '2222', 'mm/s');
INSERT INTO Source_PRESET_DEFS VALUES (23, '###machine', 2, 2, '###machine.###Var_Name.SpeedLim', 2, 0, 46, 'Speed upper limit of ###machine', 'Production ###machine', 0, 1200, 0, 1080, '2222', 'mm/s');
INSERT INTO Source_PRESET_DEFS VALUES (24, '###machine', 1, 2, '###machine.###Var_Name.PositionSet', 1, 0, 48, 'Position setpoint of ###machine', 'Production ###machine', 0, 3000, 0, 2700, '2222', 'mm');
INSERT INTO Source_PRESET_DEFS VALUES (25, '###machine', 2, 2, '###machine.###Var_Name.PositionLim', 2, 0, 50, 'Position upper limit of ###machine', 'Production ###machine', 0, 3000, 0, 2700, '2222', 'mm');
INSERT INTO Source_PRESET_DEFS VALUES (26, '###machine', 1, 2, '###machine.###Var_Name.TorqueSet', 1, 0, 52, 'Torque setpoint of ###machine', 'Production ###machine', 0, 450, 0, 405, '2222', 'Nm');
INSERT INTO Source_PRESET_DEFS VALUES (27, '###machine', 2, 2, '###machine.###Var_Name.TorqueLim', 2, 0, 54, 'Torque upper limit of ###machine', 'Production ###machine', 0, 450, 0, 405, '2222', 'Nm');
INSERT INTO Source_PRESET_DEFS VALUES (28, '###machine', 1, 2, '###machine.###Var_Name.FlowSet', 1, 0, 56, 'Flow setpoint of ###machine', 'Production ###machine', 0, 80, 0, 72, '2222', 'l/min');
INSERT INTO Source_PRESET_DEFS VALUES (29, '###machine', 2, 2, '###machine.###Var_Name.FlowLim', 2, 0, 58, 'Flow upper limit of ###machine', 'Production ###machine', 0, 80, 0, 72, '2222', 'l/min');
INSERT INTO Source_PRESET_DEFS VALUES (30, '###machine', 1, 2, '###machine.###Var_Name.LevelSet', 1, 0, 60, 'Level setpoint of ###machine', 'Production ###machine', 0, 100, 0, 90, '2222', '%');
INSERT INTO Source_PRESET_DEFS VALUES (31, '###machine', 2, 2, '###machine.###Var_Name.LevelLim', 2, 0, 62, 'Level upper limit of ###machine', 'Production ###machine', 0, 100, 0, 90, '2222', '%');
INSERT INTO Source_PRESET_DEFS VALUES (32, '###machine', 1, 2, '###machine.###Var_Name.ForceSet', 1, 0, 64, 'Force setpoint of ###machine', 'Production ###machine', 0, 630, 0, 567, '2222', 'kN');
INSERT INTO Source_PRESET_DEFS VALUES (33, '###machine', 2, 2, '###machine.###Var_Name.ForceLim', 2, 0, 66, 'Force upper limit of ###machine', 'Production ###machine', 0, 630, 0, 567, '2222', 'kN');
INSERT INTO Source_PRESET_DEFS VALUES (34, '###machine', 3, 2, '###machine.###Var_Name.Options', 4, -1, 68, 'Option bits of ###MACHINE', 'Production ###machine', 0, 65535, 0, 65535, NULL, NULL);
COMMIT;
